// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ToolbarState.h"

namespace vantrel {

// Derives each button's enabled state, tooltip and highlight from one set of inputs, keeping no
// state between calls. Record and Import depend on the speech model, Enhance and Clear on the
// transcript, and the rest on the note, versions or cart.
ToolbarState::ToolbarState(const Inputs& in) {
    // Without a model, Record and Import both say why, and a failed preparation is not called "preparing".
    const QString modelMissing =
        in.speechModelFailed ? QStringLiteral("the speech model couldn't be prepared; the banner above says why "
                                              "and offers Retry")
                             : QStringLiteral("preparing speech model\u2026");
    record.active = in.isRecording;
    // While recording, the button stays enabled even if the model is not ready, so a recording can
    // be stopped; a command recording disables it in either case.
    record.enabled = !in.isCommandRecording && (in.isRecording || in.speechModelReady);
    if (in.isRecording)
        record.help = QStringLiteral("Stop (Ctrl+Shift+Space)");
    else if (in.speechModelReady)
        record.help = QStringLiteral("Record (Ctrl+Shift+Space)");
    else
        record.help = QStringLiteral("Record (Ctrl+Shift+Space) \u2014 ") + modelMissing;

    importAudio = {!in.isRecording && !in.isProcessing && in.speechModelReady,
                   in.speechModelReady ? QStringLiteral("Import an audio file to transcribe")
                                       : QStringLiteral("Import an audio file \u2014 ") + modelMissing,
                   false};
    contextCart = {true, QStringLiteral("Context cart"), in.contextCartHasSnippets};
    // Stays enabled during an enhance even with no transcript showing, because the same button
    // then stops it.
    enhance = {in.showsTranscript || in.isEnhancing,
               in.isEnhancing ? QStringLiteral("Stop enhancing") : QStringLiteral("Enhance"), in.isEnhancing};
    copy = {in.focusedNoteHasText, QStringLiteral("Copy current version"), false};
    mail = {in.focusedNoteHasText, QStringLiteral("Send via Mail"), false};
    save = {in.focusedNoteHasText || in.hasVersions, QStringLiteral("Save to history"), false};
    clear = {in.showsTranscript || in.hasVersions, QStringLiteral("Clear"), false};
}

} // namespace vantrel
