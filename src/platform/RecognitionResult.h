// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

namespace vantrel {

/// One recognised token with its time span (seconds from the first sample recognised) and probability.
struct TokenTiming {
    QString text; ///< the vocabulary piece as spelled, word-start marker "▁" included
    double startTime = 0;
    double endTime = 0;
    float confidence = 0; ///< the token's probability
    bool isWordStart = false;

    bool operator==(const TokenTiming&) const = default;
};

/// What batch recognition of a whole recording gives.
struct RecognitionResult {
    QString text;
    float confidence = 0; ///< mean token probability; 0 without tokens
    double duration = 0;  ///< seconds of audio recognised
    std::vector<TokenTiming> tokens;
};

/// One update of a streaming session. Confirmed text is final: it is never repeated or revised later.
struct StreamingUpdate {
    QString text;
    bool isConfirmed = false;
    float confidence = 0;
    std::vector<TokenTiming> tokens;
    double heardUpTo = 0; ///< seconds of audio heard when the update was made
};

} // namespace vantrel
