// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Settings.h"
#include "session/SessionStore.h"
#include "support/RecordingHistory.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

namespace vantrel::test {

/// A session on settings of its own, saving to a RecordingHistory, for tests that work on one note version.
struct NoteSessionFixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("s.conf"))};
    SessionStore session{settings};
    RecordingHistory history;
    QUuid versionId = QUuid::createUuid();

    NoteSessionFixture() { session.setHistoryTarget(&history); }

    /// Makes `body` the session's only version, titled "Note", and selects it.
    void showNote(const QString& body) {
        session.setVersions(
            {{versionId, QStringLiteral("Note"), body, std::nullopt, QDateTime::currentDateTimeUtc(), std::nullopt}});
        session.setSelectedVersionId(versionId);
    }
    /// The version's body as it stands now.
    QString body() const { return session.versions().first().body; }
};

} // namespace vantrel::test
