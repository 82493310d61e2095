// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedSpan.h"

#include <QList>
#include <QString>
#include <QTextBrowser>

namespace vantrel {

/**
 * The live transcript, read-only, with the identifiers the privacy pre-pass found marked
 * (IdentifierHighlights::claimedRanges). Shown anew only when the text or the identifiers differ, so the reader
 * keeps selection and scroll position otherwise. GUI thread only.
 */
class HighlightedTranscriptView : public QTextBrowser {
    Q_OBJECT

public:
    explicit HighlightedTranscriptView(QWidget* parent = nullptr);

    void setTranscript(const QString& text, const QList<DetectedSpan>& identifiers);

private:
    QString m_text;
    QList<DetectedSpan> m_identifiers;
};

} // namespace vantrel
