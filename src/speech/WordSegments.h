// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/RecognitionResult.h"
#include "records/TranscriptSegment.h"

#include <QList>

#include <vector>

namespace vantrel {

/**
 * Groups recognised tokens into one segment per word. A token starting with the word-start marker "▁" or a
 * space opens a new word (the marker is dropped); other tokens continue the current word. Each word keeps
 * the start of its first and the end of its last token and the mean of their confidences; words that are
 * only spaces or tabs are dropped.
 */
QList<TranscriptSegment> wordSegments(const std::vector<TokenTiming>& tokens);

} // namespace vantrel
