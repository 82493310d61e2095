// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vantrel {

/**
 * Joins bytes that arrive in pieces (a model's tokens) into complete UTF-8: a character split between two
 * pieces is held back until its last byte arrives.
 */
class Utf8Assembler {
public:
    /// Appends `bytes` and returns what is complete so far and not yet returned.
    std::string append(const std::string& bytes);
    /// Bytes held back, waiting for the rest of their character.
    const std::string& pending() const { return m_pending; }

private:
    std::string m_pending;
};

} // namespace vantrel
