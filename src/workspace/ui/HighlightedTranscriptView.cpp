// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/HighlightedTranscriptView.h"

#include "workspace/IdentifierHighlights.h"

#include <QTextCharFormat>
#include <QTextCursor>

namespace vantrel {

// Shows a transcript read-only with the detected identifiers coloured. setTranscript replaces the
// whole text, then marks each range that claimedRanges returns.
HighlightedTranscriptView::HighlightedTranscriptView(QWidget* parent) : QTextBrowser(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
}

void HighlightedTranscriptView::setTranscript(const QString& text, const QList<DetectedSpan>& identifiers) {
    // Setting the text again would lose the selection and scroll position, so identical input
    // changes nothing.
    if (text == m_text && identifiers == m_identifiers)
        return;
    m_text = text;
    m_identifiers = identifiers;
    QTextDocument* shown = document();
    shown->setPlainText(text);
    QTextCharFormat mark;
    mark.setBackground(QColor::fromRgbF(1.0f, 0.84f, 0.4f, 0.55f));
    mark.setForeground(QColor::fromRgbF(0.45f, 0.2f, 0.05f));
    for (const IdentifierHighlights::Range& range : IdentifierHighlights::claimedRanges(text, identifiers)) {
        QTextCursor cursor(shown);
        // The end is exclusive: start 5 and length 4 select from position 5 to 9, which is
        // characters 5 to 8.
        cursor.setPosition(int(range.start));
        cursor.setPosition(int(range.start + range.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(mark);
    }
}

} // namespace vantrel
