// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/SessionStore.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace vantrel::test {

/// The ways the open session ends and the next one begins, as endSession() names them.
inline QStringList sessionEndings() {
    return {QStringLiteral("Clear"), QStringLiteral("restore"), QStringLiteral("import")};
}

/**
 * Ends the open session as `ending` names it: "Clear" through `clear` (the button, or the action behind it),
 * "restore" by restoring another saved session, "import" as an audio file's import does (the note saved, then a
 * new session with the file's text). False when the session refused to go.
 */
[[nodiscard]] inline bool endSession(SessionStore& session, const QString& ending, const std::function<void()>& clear) {
    if (ending == QLatin1String("Clear")) {
        clear();
        return true;
    }
    if (ending == QLatin1String("restore")) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return session.restoreHistoryItem({QUuid::createUuid(),
                                           QStringLiteral("Next"),
                                           QStringLiteral("Next patient."),
                                           {},
                                           now,
                                           now,
                                           std::nullopt,
                                           std::nullopt,
                                           std::nullopt});
    }
    session.saveUnsavedNote();
    if (!session.resetSession())
        return false;
    session.setTranscriptText(QStringLiteral("Next patient, from the file."));
    return true;
}

} // namespace vantrel::test
