// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/// A stretch of an editor's text, in UTF-16 code units (the units of QString and QTextCursor).
struct TextRange {
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    /// True when `position` is one of the range's characters (location ≤ position < end).
    bool contains(int position) const { return position >= location && position < end(); }
    bool intersects(const TextRange& other) const { return location < other.end() && other.location < end(); }
    /// True when the range lies within a text of `textLength` code units.
    bool fitsIn(int textLength) const { return location >= 0 && length >= 0 && end() <= textLength; }

    bool operator==(const TextRange&) const = default;
};

} // namespace vantrel
