// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QString>

class QTextDocument;

namespace vantrel {

/**
 * Renders a note's markdown into `document` (replacing its content), one paragraph per source line:
 * code fences (kept verbatim in the monospaced font, fence lines dropped), blank lines, horizontal rules
 * (24 muted box-drawing characters), headings of levels 1 to 6, block quotes (muted, indented), bulleted
 * and numbered items, and plain paragraphs. Lines are never joined; table rows stay text with their pipes.
 * Inline emphasis, strong emphasis and code are rendered within each line (insertInlineMarkdown).
 *
 * Sizes are relative to the point size p of `font`; `color` is the body text colour; `margins` go around the
 * text (the root frame's), set in the same edit, so a view lays the document out once.
 */
void renderMarkdown(QTextDocument& document, const QString& markdown, const QFont& font, const QColor& color,
                    const QMarginsF& margins = {});

/// The bold heading font of `level` (1 to 6; any other level is scaled like 6): 1.6, 1.4, 1.22, 1.12, 1.06, 1 × p.
QFont headingFont(const QFont& font, int level);

} // namespace vantrel
