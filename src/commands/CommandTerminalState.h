// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

class SessionStore;

/**
 * What the note command terminal shows and allows, from the session alone: the header line, whether a
 * command may run, and the faces, states and help texts of its two buttons. Pure.
 */
struct CommandTerminalState {
    struct Inputs {
        QString commandText;
        QString commandPartial;
        QString focusedTitle;
        QString focusedText;
        bool isRecording = false;
        bool isCommandRecording = false;
        bool isRunningCommand = false;
        bool speechModelReady = false;
        bool speechModelFailed = false; ///< the preparation ended without a model (the banner offers Retry)
    };

    enum class Face { microphone, stop, run };

    QString header;
    /// A non-blank instruction, a non-blank note, and neither a run nor a microphone under way.
    bool canRun = false;
    bool fieldEnabled = false;
    bool micEnabled = false;
    Face micFace = Face::microphone;
    QString micHelp;
    bool runEnabled = false;
    Face runFace = Face::run;
    QString runHelp;

    static CommandTerminalState from(const Inputs& inputs);
    static Inputs inputsOf(const SessionStore& session);

    bool operator==(const CommandTerminalState&) const = default;
};

} // namespace vantrel
