// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TokenSplit.h"

#include <algorithm>

namespace vantrel {

namespace {

// Two encoder frames (80 ms each): about how far one token's frame moves between passes.
constexpr double frameJitter = 0.16;

} // namespace

TokenSplit TokenSplit::of(const std::vector<TokenTiming>& tokens, double from, double to, bool mayCutWord) {
    TokenSplit split;
    for (const TokenTiming& token : tokens) {
        if (token.startTime < from)
            continue;
        (token.startTime < to ? split.kept : split.later).push_back(token);
    }
    if (!mayCutWord && !split.kept.empty() && !split.later.empty() && !split.later.front().isWordStart) {
        // The word running across the cut moves to the later part, whole.
        auto wordStart = std::find_if(split.kept.rbegin(), split.kept.rend(),
                                      [](const TokenTiming& token) { return token.isWordStart; });
        const auto moved = wordStart == split.kept.rend() ? split.kept.begin() : std::prev(wordStart.base());
        split.later.insert(split.later.begin(), moved, split.kept.end());
        split.kept.erase(moved, split.kept.end());
        if (split.kept.empty()) {
            split.nextFrom = from;
            return split;
        }
    }
    if (split.kept.empty()) {
        // Nothing here to keep: later passes start near the cut, with room for a token that shifts back.
        split.nextFrom = std::max(from, to - frameJitter);
        return split;
    }
    const TokenTiming& last = split.kept.back();
    split.nextFrom = split.later.empty() ? std::max(last.endTime, last.startTime + frameJitter / 2)
                                         : (last.startTime + split.later.front().startTime) / 2;
    return split;
}

} // namespace vantrel
