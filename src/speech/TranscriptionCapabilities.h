// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace vantrel {

/// What a speech-recognition engine offers, as fixed flags.
struct TranscriptionCapabilities {
    bool supportsRealtime = false;    ///< opens streaming sessions
    bool supportsVAD = false;         ///< emits vadStart and vadEnd
    bool supportsDiarization = false; ///< attributes speakers itself
    bool supportsTimestamps = false;  ///< segments carry start and end times
    bool supportsConfidence = false;  ///< segments carry a confidence
    QStringList languages;            ///< language codes the engine recognises

    bool operator==(const TranscriptionCapabilities&) const = default;
};

} // namespace vantrel
