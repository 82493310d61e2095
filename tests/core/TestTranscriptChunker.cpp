// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TranscriptChunker.h"

#include <QTest>

using namespace vantrel;

// Checks how a transcript is cut into chunks of at most maxChars. Text that fits is returned
// trimmed but otherwise unchanged; longer text is packed sentence by sentence, and a sentence over
// the budget is cut between words. Each row gives a text, a budget and the exact chunks expected.
class TestTranscriptChunker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chunk_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QStringList>("chunks");
        QTest::newRow("blank gives nothing") << " \n\t " << 10 << QStringList{};
        QTest::newRow("exactly the budget, whitespace around ignored") << "  abcde fghij \n"
                                                                       << 11 << QStringList{"abcde fghij"};
        QTest::newRow("inner whitespace of a fitting text stays") << "a  b.\nc" << 20 << QStringList{"a  b.\nc"};
        // "Aaaa. Bbbbb." is 5 + 1 + 6 = 12 characters, the joining space included; the next row
        // makes it 13.
        QTest::newRow("two sentences fill the budget exactly")
            << "Aaaa. Bbbbb. C." << 12 << QStringList{"Aaaa. Bbbbb.", "C."};
        QTest::newRow("one character more splits") << "Aaaa. Bbbbbb. C." << 12 << QStringList{"Aaaa.", "Bbbbbb. C."};
        QTest::newRow("separators between sentences become one space")
            << "One.\n\nTwo!   Three? Four." << 16 << QStringList{"One. Two! Three?", "Four."};
        QTest::newRow("one long word stays whole") << "abcdefghijklmnop" << 5 << QStringList{"abcdefghijklmnop"};
        // "Hi. one two" would fit in 12, but the pieces of a split sentence are not joined to
        // their neighbours.
        QTest::newRow("long sentence between short ones stands alone")
            << "Hi. one two three four five six. Yo." << 12
            << QStringList{"Hi.", "one two", "three four", "five six.", "Yo."};
        QTest::newRow("abbreviation ends a sentence")
            << "Take approx. two tablets daily." << 20 << QStringList{"Take approx.", "two tablets daily."};
        QTest::newRow("no split without whitespace after the stop")
            << "Dose 2.5 mg e.g.twice a day" << 12 << QStringList{"Dose 2.5 mg", "e.g.twice a", "day"};
        // The emoji is five UTF-16 units but one grapheme, so the text counts as 11 and fits;
        // counted in units it would be 15 and split.
        QTest::newRow("lengths count graphemes")
            << QString::fromUtf8("\U0001F469\u200D\u2695\uFE0F ok. Fine.") << 11
            << QStringList{QString::fromUtf8("\U0001F469\u200D\u2695\uFE0F ok. Fine.")};
    }
    void chunk() {
        QFETCH(QString, text);
        QFETCH(int, maxChars);
        QFETCH(QStringList, chunks);
        QCOMPARE(TranscriptChunker::chunk(text, maxChars), chunks);
    }
};

QTEST_GUILESS_MAIN(TestTranscriptChunker)
#include "TestTranscriptChunker.moc"
