// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TranscriptChunker.h"

#include "core/Graphemes.h"

#include <QRegularExpression>

#include <utility>

namespace vantrel::TranscriptChunker {

// Packs greedily on two levels: splitSentences cuts the trimmed text, whole sentences are joined
// while they fit, and a sentence that is too long alone goes to packWords, which packs its words
// the same way. Each piece's length is counted once and added up with one for the joining space,
// so the growing chunk is never counted again. Order is kept and no text is repeated between
// chunks.
QStringList chunk(const QString& text, qint64 maxChars) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (graphemes::count(trimmed) <= maxChars)
        return {trimmed};

    QStringList chunks;
    QString current;
    qint64 currentLength = 0;
    for (const QString& sentence : splitSentences(trimmed)) {
        const qint64 length = graphemes::count(sentence);
        // The chunk being built goes out first so the order holds. The long sentence's last piece
        // is not filled up: the next sentence starts a new chunk.
        if (length > maxChars) {
            if (!current.isEmpty())
                chunks.append(std::exchange(current, QString()));
            chunks.append(packWords(sentence, maxChars));
            currentLength = 0;
        } else if (current.isEmpty()) {
            current = sentence;
            currentLength = length;
        } else if (currentLength + 1 + length <= maxChars) {
            // With maxChars 10, lengths 4 and 5 fit together (4 + 1 + 5 = 10), while 4 and 6 do
            // not.
            current += QLatin1Char(' ') + sentence;
            currentLength += 1 + length;
        } else {
            chunks.append(std::exchange(current, sentence));
            currentLength = length;
        }
    }
    if (!current.isEmpty())
        chunks.append(current);
    return chunks;
}

QStringList splitSentences(const QString& text) {
    // The lookbehind leaves the mark with its sentence: "Yes. No" gives "Yes." and "No", and "3.5"
    // stays whole for want of white space.
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.!?])\\s+"));
    QStringList sentences;
    qsizetype from = 0;
    const auto keep = [&](QStringView piece) {
        const QString trimmed = piece.trimmed().toString();
        if (!trimmed.isEmpty())
            sentences.append(trimmed);
    };
    for (auto it = sentenceEnd.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        keep(QStringView(text).mid(from, match.capturedStart() - from));
        from = match.capturedEnd();
    }
    keep(QStringView(text).mid(from));
    return sentences;
}

QStringList packWords(const QString& sentence, qint64 maxChars) {
    QStringList pieces;
    QString current;
    qint64 currentLength = 0;
    for (const QString& word : sentence.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const qint64 length = graphemes::count(word);
        // A word above maxChars fails this test, and so does the word after it, so the long one
        // ends up alone in its piece.
        if (!current.isEmpty() && currentLength + 1 + length <= maxChars) {
            current += QLatin1Char(' ') + word;
            currentLength += 1 + length;
        } else {
            if (!current.isEmpty())
                pieces.append(current);
            current = word;
            currentLength = length;
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

} // namespace vantrel::TranscriptChunker
