// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/**
 * Whether a note's text reads as markdown, so the note pane shows it rendered: a bold span or a code fence
 * anywhere, or lines (trimmed of spaces and tabs) scoring above 1, where a heading or a table row scores 2
 * and a bulleted or numbered item 1. One heading is enough; one list item is not.
 */
bool looksLikeMarkdown(const QString& text);

} // namespace vantrel
