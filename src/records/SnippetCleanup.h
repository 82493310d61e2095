// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// Both texts of a snippet that the clean-up changed, so the clinician can switch between them.
struct SnippetCleanup {
    QString original; ///< before clean-up, trimmed
    QString cleaned;  ///< after clean-up, trimmed, never cut

    bool operator==(const SnippetCleanup&) const = default;
};

} // namespace vantrel
