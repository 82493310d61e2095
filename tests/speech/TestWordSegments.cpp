// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/WordSegments.h"

#include <QTest>

using namespace vantrel;

namespace {

// Checks how timed recogniser tokens are grouped into words, with one transcript segment returned
// per word. Each row pairs a token list with the expected words, and the test compares text, times
// and confidence position by position. It also checks that the resulting segments carry no word
// list and no speaker tag.
struct ExpectedWord {
    QString text;
    double start;
    double end;
    double confidence;
};

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(std::vector<TokenTiming>)
Q_DECLARE_METATYPE(QList<ExpectedWord>)

class TestWordSegments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grouping_data() {
        QTest::addColumn<std::vector<TokenTiming>>("tokens");
        QTest::addColumn<QList<ExpectedWord>>("words");
        const QString marker = QStringLiteral("\u2581");
        QTest::newRow("no tokens") << std::vector<TokenTiming>{} << QList<ExpectedWord>{};
        // A word runs from its first piece's start to its last piece's end, and its confidence is
        // the plain mean: (0.5 + 0.25) / 2 = 0.375.
        QTest::newRow("marker-led pieces join into words")
            << std::vector<TokenTiming>{{marker + "he", 0.0, 0.2, 0.5f, true},
                                        {"llo", 0.2, 0.4, 0.25f, false},
                                        {marker + "world", 0.5, 0.9, 1.0f, true}}
            << QList<ExpectedWord>{{"hello", 0.0, 0.4, 0.375}, {"world", 0.5, 0.9, 1.0}};
        // The leading space opens "a" although its flag is false. The lone marker adds its 0.5 to
        // the mean of "b", giving 0.375, but not its time: the word starts at 0.3, not 0.1.
        QTest::newRow("a space marks a word start; a lone marker starts an empty word")
            << std::vector<TokenTiming>{{" a", 0.0, 0.1, 0.75f, false},
                                        {marker, 0.1, 0.2, 0.5f, true},
                                        {"b", 0.3, 0.4, 0.25f, false}}
            << QList<ExpectedWord>{{"a", 0.0, 0.1, 0.75}, {"b", 0.3, 0.4, 0.375}};
        // The blank words do not stretch their neighbour either; "ok" still ends at 0.1.
        QTest::newRow("words of spaces and tabs are dropped")
            << std::vector<TokenTiming>{{marker + "ok", 0.0, 0.1, 1.0f, true},
                                        {marker + " \t", 0.1, 0.2, 1.0f, true},
                                        {marker + "\t", 0.2, 0.3, 1.0f, true}}
            << QList<ExpectedWord>{{"ok", 0.0, 0.1, 1.0}};
        QTest::newRow("a first piece without a marker opens the first word")
            << std::vector<TokenTiming>{{"s", 0.0, 0.1, 0.5f, false}, {"o", 0.1, 0.2, 0.5f, false}}
            << QList<ExpectedWord>{{"so", 0.0, 0.2, 0.5}};
    }

    void grouping() {
        QFETCH(std::vector<TokenTiming>, tokens);
        QFETCH(QList<ExpectedWord>, words);
        const QList<TranscriptSegment> segments = wordSegments(tokens);
        // A failed QCOMPARE returns from the slot, so the loop cannot index past a shorter result.
        QCOMPARE(segments.size(), words.size());
        for (qsizetype i = 0; i < words.size(); ++i) {
            QCOMPARE(segments[i].text, words[i].text);
            QCOMPARE(segments[i].startTime, words[i].start);
            QCOMPARE(segments[i].endTime, words[i].end);
            // Must come before the dereference below, which is undefined on an empty optional.
            QVERIFY(segments[i].confidence.has_value());
            QCOMPARE(*segments[i].confidence, words[i].confidence);
            QVERIFY(segments[i].words.isEmpty());
            QVERIFY(!segments[i].speakerTag.has_value());
        }
        if (segments.size() == 2)
            QVERIFY(segments[0].id != segments[1].id);
    }
};

QTEST_GUILESS_MAIN(TestWordSegments)
#include "TestWordSegments.moc"
