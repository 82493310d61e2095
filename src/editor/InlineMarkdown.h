// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTextCharFormat;
class QTextCursor;

namespace vantrel {

/**
 * Inserts `text` at `cursor` with its inline markdown rendered: every run gets `base` (font and colour),
 * strong emphasis makes the font bold, emphasis italic (both: bold italic), code spans use the monospaced
 * system font of the base size. Links keep their target as an anchor; nothing opens them. Block syntax is
 * not interpreted (a leading "#", ">", "-" or "1." stays text) and white space is kept as it stands.
 * Text the parser cannot handle is inserted unparsed with `base`.
 */
void insertInlineMarkdown(QTextCursor& cursor, const QString& text, const QTextCharFormat& base);

} // namespace vantrel
