// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/// Where a context-cart snippet's text came from; stored as "pasted", "pdf" or "evidence".
enum class SnippetSource { pasted, pdf, evidence };

} // namespace vantrel
