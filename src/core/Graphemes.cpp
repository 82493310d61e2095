// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

namespace vantrel::graphemes {

// Steps through the text with Qt's boundary finder, so a letter and its combining marks count as
// one; both functions stop when it finds no further boundary.
qint64 count(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 clusters = 0;
    while (finder.toNextBoundary() > 0)
        ++clusters;
    return clusters;
}

QString prefix(const QString& text, qint64 limit) {
    if (limit < 1)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 clusters = 0;
    qsizetype end = 0;
    while (clusters < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // A cluster boundary, so the cut never splits a character.
        end = next;
        ++clusters;
    }
    return text.left(end);
}

} // namespace vantrel::graphemes
