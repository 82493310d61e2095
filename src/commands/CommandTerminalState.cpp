// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandTerminalState.h"

#include "commands/SelectedNote.h"
#include "session/SessionStore.h"

namespace vantrel {

// Turns a snapshot of the session into what the terminal displays: inputsOf() copies the session's
// values, and from() computes the state from that copy alone, so equal inputs give equal states.
// In the header, dictating a command takes precedence over running one.
CommandTerminalState CommandTerminalState::from(const Inputs& in) {
    CommandTerminalState state;
    if (in.isCommandRecording)
        state.header = in.commandPartial.isEmpty()
                           ? QStringLiteral("Listening\u2026")
                           : QStringLiteral("\u201C") + in.commandPartial + QStringLiteral("\u201D");
    else if (in.isRunningCommand)
        state.header = QStringLiteral("Applying to ") + in.focusedTitle + QStringLiteral("\u2026");
    else
        state.header = QStringLiteral("Editing ") + in.focusedTitle;

    // Trimming makes an instruction or note of only white space count as empty. A note recording
    // blocks running but not the field below, so a command can be typed meanwhile.
    state.canRun = !in.commandText.trimmed().isEmpty() && !in.focusedText.trimmed().isEmpty() && !in.isRunningCommand &&
                   !in.isRecording && !in.isCommandRecording;
    state.fieldEnabled = !in.isCommandRecording && !in.isRunningCommand;

    // While a command is dictated this button is its stop control, so it stays enabled whatever
    // the other flags say; the model matters only for starting.
    state.micEnabled = in.isCommandRecording || (!in.isRecording && in.speechModelReady && !in.isRunningCommand);
    state.micFace = in.isCommandRecording ? Face::stop : Face::microphone;
    state.micHelp = in.isCommandRecording  ? QStringLiteral("Stop dictating the command")
                    : in.speechModelReady  ? QStringLiteral("Dictate a command")
                    : in.speechModelFailed ? QStringLiteral("Dictate a command \u2014 the speech model couldn't be "
                                                            "prepared; the banner above says why and offers Retry")
                                           : QStringLiteral("Preparing speech model\u2026");

    // canRun is false during a run, so the running flag is added here; without it the stop face
    // would be disabled.
    state.runEnabled = in.isRunningCommand || state.canRun;
    state.runFace = in.isRunningCommand ? Face::stop : Face::run;
    state.runHelp = in.isRunningCommand ? QStringLiteral("Stop") : QStringLiteral("Run command (\u21A9)");
    return state;
}

CommandTerminalState::Inputs CommandTerminalState::inputsOf(const SessionStore& session) {
    Inputs inputs;
    inputs.commandText = session.commandText();
    inputs.commandPartial = session.commandPartial();
    inputs.focusedTitle = SelectedNote::focusedTitle(session);
    inputs.focusedText = SelectedNote::focusedText(session);
    inputs.isRecording = session.isRecording();
    inputs.isCommandRecording = session.isCommandRecording();
    inputs.isRunningCommand = session.isRunningCommand();
    // Any kind other than ready or failed leaves both flags false, which from() words as still
    // preparing.
    inputs.speechModelReady = session.modelPrepState().kind == ModelPrepState::Kind::ready;
    inputs.speechModelFailed = session.modelPrepState().kind == ModelPrepState::Kind::failed;
    return inputs;
}

} // namespace vantrel
