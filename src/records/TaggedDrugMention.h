// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

enum class TaggedMentionStatus {
    recognized, ///< a name of the lexicon or of the user's list
    corrected,  ///< the corrector maps it to a lexicon name
    uncertain,  ///< not recognised, but plausibly a garbled medication
};

/// One medication mention of the dictation as the on-device tagger classified it.
struct TaggedDrugMention {
    QString span;
    TaggedMentionStatus status = TaggedMentionStatus::recognized;
    std::optional<QString> suggestion; ///< only for corrected mentions

    bool operator==(const TaggedDrugMention&) const = default;
};

} // namespace vantrel
