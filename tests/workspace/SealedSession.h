// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/VoiceCommandStore.h"
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "support/HistoryKeyFixture.h"

#include <QTemporaryDir>

namespace vantrel::test {

/**
 * The real stores of one session in a folder of its own: settings, the history sealed under the keyring (a
 * test service name, so parallel test processes never share a key), the session filing into that history and
 * the voice commands.
 */
struct SealedSession {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.ini"))};
    HistoryKeyFixture key;
    DictationHistoryStore history{key.crypto(), settings};
    SessionStore session{settings};
    VoiceCommandStore voiceCommands{settings};

    SealedSession() {
        history.load();
        session.setHistoryTarget(&history);
    }
};

} // namespace vantrel::test
