// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/RecognitionResult.h"

#include <vector>

namespace vantrel {

/**
 * How overlapping recognition passes are joined on one time line. A pass's tokens are taken by their start
 * frame: those before `from` were already taken from an earlier pass, those in [`from`, `to`) are kept, the
 * rest belong to a later pass. The cut never splits a word: when the first later token continues a word, the
 * kept part ends before that word starts (unless `mayCutWord`, when the word would otherwise never end).
 * `nextFrom` is where the next pass's tokens begin, placed between tokens so that the small shifts of a
 * token's frame from one pass to the next neither drop nor repeat it.
 */
struct TokenSplit {
    std::vector<TokenTiming> kept;
    std::vector<TokenTiming> later;
    double nextFrom = 0;

    static TokenSplit of(const std::vector<TokenTiming>& tokens, double from, double to, bool mayCutWord = false);
};

} // namespace vantrel
