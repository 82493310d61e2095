// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * What a removal verb of a line-edit instruction ("remove", "stop", "take out"…, from LineEditVocabulary) governs, when
 * it names no word of the line: the thing removed is what follows the verb, so "remove the double spaces" removes
 * spaces, not a dose, and "add a full stop" removes nothing. A removal that names its thing ("stop the ramipril") is
 * the caller's to match against the line. Pure.
 */
class RemovalRequest {
public:
    enum class Target {
        none,        ///< no removal, or one of something else ("the double spaces")
        unnamedItem, ///< "stop the second drug", "remove the medication"
        whole,       ///< "delete this line", "remove it", "delete everything"
    };

    static Target of(const QString& instruction);
    /// Whether `instruction` holds a removal verb at all, whatever it governs.
    static bool asksToRemove(const QString& instruction);
};

} // namespace vantrel
