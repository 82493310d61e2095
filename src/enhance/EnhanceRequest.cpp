// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnhanceRequest.h"

namespace vantrel {

// Builds the message from cleaned parts, dropping blank snippets first so they leave no stray
// separators.
QString enhanceUserMessage(const QString& transcript, const QStringList& contextSnippets) {
    QStringList kept;
    for (const QString& snippet : contextSnippets) {
        const QString trimmed = snippet.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    const QString message = transcript.trimmed();
    // With snippets " a " and "  ", only "a" is kept; with none kept, the block is omitted
    // entirely.
    if (kept.isEmpty())
        return message;
    return message + QStringLiteral("\n\n<additional>\n") + kept.join(QStringLiteral("\n\n")) +
           QStringLiteral("\n</additional>");
}

} // namespace vantrel
