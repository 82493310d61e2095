// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MarkdownDetection.h"

#include "core/Trim.h"

#include <QRegularExpression>

namespace vantrel {

// Looks for the decisive marks in the whole text first, then adds up line scores and stops as soon
// as they suffice.
bool looksLikeMarkdown(const QString& text) {
    if (text.isEmpty())
        return false;
    // The span needs text between its asterisks and cannot cross a line break, so "****" does not
    // count.
    static const QRegularExpression boldSpan(QStringLiteral("\\*\\*[^*\\n]+\\*\\*"));
    if (text.contains(QLatin1String("```")) || text.contains(boldSpan))
        return true;

    static const QRegularExpression strongLine(QStringLiteral("^#{1,6}\\s|^\\|.*\\|"));
    static const QRegularExpression listLine(QStringLiteral("^[-*+]\\s|^\\d+[.)]\\s"));
    int score = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString trimmed = trim::spacesAndTabs(line).toString();
        if (strongLine.match(trimmed).hasMatch())
            score += 2;
        else if (listLine.match(trimmed).hasMatch())
            score += 1;
        // Scores add up over the whole text: two list items, even far apart, give 1 + 1 = 2.
        if (score > 1)
            return true;
    }
    return false;
}

} // namespace vantrel
