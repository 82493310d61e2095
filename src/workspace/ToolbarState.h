// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * What the eight workbench toolbar buttons show and allow, computed from the session on every change.
 * A start or stop already under way leaves Record enabled, so that it keeps the keyboard focus; the workspace
 * ignores a press meanwhile, so a double press cannot open a second stream.
 */
class ToolbarState {
public:
    struct Inputs {
        bool isRecording = false;
        bool isProcessing = false;
        bool isCommandRecording = false;
        bool isEnhancing = false;
        bool speechModelReady = false;
        bool speechModelFailed = false;  ///< the preparation ended without a model (the banner offers Retry)
        bool showsTranscript = false;    ///< the transcript or the partial text is not empty
        bool focusedNoteHasText = false; ///< the focused note holds more than white space
        bool hasVersions = false;
        bool contextCartHasSnippets = false;
    };

    struct Button {
        bool enabled = true;
        QString help;
        bool active = false; ///< Record while recording, Enhance while enhancing, the cart while filled
    };

    explicit ToolbarState(const Inputs& inputs);

    Button record;
    Button importAudio;
    Button contextCart;
    Button enhance;
    Button copy;
    Button mail;
    Button save;
    Button clear;
};

} // namespace vantrel
