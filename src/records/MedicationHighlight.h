// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// One phrase of a note that the editor highlights as a doubtful medication.
struct MedicationHighlight {
    enum class Kind {
        uncertain, ///< a mention the tagger could not recognise
        invented,  ///< a drug in the note that was not dictated
    };

    QString text; ///< the phrase to mark, looked for without regard to case
    Kind kind = Kind::uncertain;
    QString rankSpan; ///< what candidate drugs are ranked against
    QString tooltip;

    bool operator==(const MedicationHighlight&) const = default;
};

} // namespace vantrel
