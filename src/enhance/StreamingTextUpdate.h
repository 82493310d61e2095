// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * How a view that shows a growing stream of text moves from what it shows to the next text: nothing when they
 * are equal, only the new tail when the next text extends the shown one, else the whole text (a shortened or
 * rewritten stream).
 */
struct StreamingTextUpdate {
    enum class Kind { unchanged, append, replace };

    Kind kind = Kind::unchanged;
    QString text; ///< append: the tail to add; replace: the whole text; unchanged: empty

    static StreamingTextUpdate between(const QString& shown, const QString& next);

    bool operator==(const StreamingTextUpdate&) const = default;
};

} // namespace vantrel
