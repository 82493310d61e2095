// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/IdentifierHighlights.h"
#include "workspace/ImportProgress.h"
#include "workspace/MailDraft.h"
#include "workspace/RecordingStatusText.h"

#include <QTest>
#include <QUrlQuery>

using namespace vantrel;
using Range = IdentifierHighlights::Range;
using FileImportProgress = SessionStore::FileImportProgress;
// Checks the pure text helpers around the workbench: elapsed time and word count, the mail subject
// and mailto link, the ranges highlighted in a transcript, and an import's progress and chip. Most
// tests are tables whose _data method supplies the rows for the method of the same name. The
// helpers get times and durations as arguments, so no test waits for a clock. The one piece of
// shared state touched is the default locale, which its test puts back. The metatype declarations
// let ranges and optional progress values serve as test columns.
Q_DECLARE_METATYPE(IdentifierHighlights::Range)
Q_DECLARE_METATYPE(std::optional<FileImportProgress>)

namespace {

// Each call makes a fresh random id, so two versions with the same title can still be told apart
// when one is selected.
TranscriptVersion version(const QString& title) {
    return {QUuid::createUuid(), title, QStringLiteral("body"), std::nullopt, QDateTime::currentDateTimeUtc(),
            std::nullopt};
}

// The category is fixed because the range tests vary only the text that is searched for.
DetectedSpan span(const QString& text) { return {SpanCategory::personName, text, std::nullopt}; }

} // namespace

/// The small texts of the workbench: the status line, an import's chip, the mail draft and the identifier highlights.
class TestWorkbenchTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatElapsed_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0:00");
        // The fraction is cut off, not rounded: 59.99 s must not show as 1:00.
        QTest::newRow("rounds down") << 59.99 << QStringLiteral("0:59");
        QTest::newRow("75 s") << 75.0 << QStringLiteral("1:15");
        // 75 minutes and 3 seconds are 4503 s; the minutes run on past 59 and no hour field
        // appears.
        QTest::newRow("no hour wrap") << 75.0 * 60 + 3 << QStringLiteral("75:03");
    }
    void formatElapsed() {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(RecordingStatusText::formatElapsed(seconds), expected);
    }

    void elapsedIsTheRunningRecordingOrWhatWasHeard() {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1000);
        // The start lies 61 minutes back, so 3660 s are shown; a running recording wins over the 5
        // s passed as the last duration.
        QCOMPARE(RecordingStatusText::elapsedSeconds(now, now.addSecs(-61 * 60), 5.0), std::optional<double>(3660));
        QCOMPARE(RecordingStatusText::elapsedSeconds(now, std::nullopt, 75.0), std::optional<double>(75));
        // With neither a running recording nor an earlier one there is no value at all, which is
        // not the same as 0.
        QVERIFY(!RecordingStatusText::elapsedSeconds(now, std::nullopt, std::nullopt));
        // An imported file took 0.4 s to transcribe: the line shows the 95 s it holds, not "0:00".
        QCOMPARE(RecordingStatusText::elapsedSeconds(now, std::nullopt, 0.4, 95.0), std::optional<double>(95));
        // A recording outlasts its last words.
        QCOMPARE(RecordingStatusText::elapsedSeconds(now, std::nullopt, 75.0, 71.5), std::optional<double>(75));
    }

    void wordCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QStringLiteral("0 words");
        // Surrounding white space adds no word, and a count of one takes the singular.
        QTest::newRow("one") << QStringLiteral("  hello\n") << QStringLiteral("1 word");
        QTest::newRow("transcript and partial") << QStringLiteral("two words more") << QStringLiteral("3 words");
        // A run of mixed white space separates words once, so the double newline and the double
        // space add nothing to the four.
        QTest::newRow("tabs and newlines") << QStringLiteral("a\tb\n\nc  d") << QStringLiteral("4 words");
    }
    void wordCount() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RecordingStatusText::wordText(RecordingStatusText::wordCount(text)), expected);
    }

    // A long dictation's count reads as the clinician's locale writes numbers.
    void wordCountIsGroupedByTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::Australia) << QStringLiteral("244,000 words");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("244.000 words");
    }
    void wordCountIsGroupedByTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // A default-constructed QLocale takes on the current default, which is kept here to be put
        // back.
        const QLocale before;
        QLocale::setDefault(locale);
        const QString text = RecordingStatusText::wordText(244000);
        // The default locale applies to the whole process. It is restored before the comparison
        // because a failing QCOMPARE returns at once and would leave the foreign locale to the
        // tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(text, expected);
    }

    void mailSubject_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selectedTitle"); // null: no version selected
        QTest::addColumn<QString>("expected");
        QTest::newRow("first line") << QStringLiteral("Review\nmore") << QString() << QStringLiteral("Review");
        // The empty line in front is skipped, and the Unicode line separator U+2028 ends a line as
        // a newline does.
        QTest::newRow("crlf and separators") << QStringLiteral("\r\nA\u2028B") << QString() << QStringLiteral("A");
        QTest::newRow("cut to 60") << QString(61, QLatin1Char('x')) << QString() << QString(60, QLatin1Char('x'));
        // The emoji is one grapheme but two UTF-16 units. The 60 graphemes kept are the emoji and
        // 59 letters, 61 units in all; a cut by units would keep only 58 letters.
        QTest::newRow("graphemes not units")
            << QString(61, QLatin1Char('y')).prepend(QStringLiteral("\U0001F600")) << QString()
            << QString(59, QLatin1Char('y')).prepend(QStringLiteral("\U0001F600"));
        QTest::newRow("selected version title")
            << QStringLiteral("Note text") << QStringLiteral("Enhanced") << QStringLiteral("Enhanced");
        // This title is empty but not null, so the test selects a version with it. The subject
        // then stays empty and does not fall back to the note's first line.
        QTest::newRow("selected version, empty title") << QStringLiteral("Note") << QStringLiteral("") << QString("");
    }
    void mailSubject() {
        QFETCH(QString, text);
        QFETCH(QString, selectedTitle);
        QFETCH(QString, expected);
        // The list always holds an unselected version too, so a subject taken from the wrong entry
        // would read "Other".
        QList<TranscriptVersion> versions{version(QStringLiteral("Other"))};
        std::optional<QUuid> selected;
        if (!selectedTitle.isNull()) {
            // The id is read back from the appended element, since version() gives each one a
            // random id.
            versions.append(version(selectedTitle));
            selected = versions.last().id;
        }
        QCOMPARE(MailDraft::subject(text, versions, selected), expected);
    }

    void unmatchedSelectionUsesTheFirstLine() {
        // The selected id belongs to no version in the list, so the text decides; as that is empty
        // too, the fixed word "Dictation" stands in. The title "Kept" must not be used.
        QCOMPARE(MailDraft::subject(QString(), {version(QStringLiteral("Kept"))}, QUuid::createUuid()),
                 QStringLiteral("Dictation"));
    }

    void mailtoCarriesSubjectAndBodyUnchanged() {
        // The body holds the characters that mean something in a query: an unescaped & would start
        // a new item, # a fragment and % an escape. The newline and the accented letter need
        // encoding as well.
        const QString body = QStringLiteral("BP 120/80 & HR=72 + 5% #1\nnext line é");
        const QUrl url = MailDraft::mailtoUrl(QStringLiteral("Letter to Dr A&B"), body);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        // No recipient is filled in; the address is left to the user.
        QVERIFY(url.path().isEmpty());
        const QString encoded = QString::fromLatin1(url.toEncoded());
        // The & inside the subject is encoded as %26 and so stays apart from the bare & that
        // separates subject from body. Spaces are written as %20, not as a plus sign.
        QVERIFY(encoded.startsWith(QStringLiteral("mailto:?subject=Letter%20to%20Dr%20A%26B&body=")));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Letter to Dr A&B"));
        // Decoding has to give back the exact body, with its plus, percent and hash signs and its
        // line break.
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    }

    void claimedRanges_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QStringList>("spans");
        QTest::addColumn<QList<Range>>("expected");
        // The longer text claims its range first, although "John" is listed before it. The "John"
        // at 0 lies inside the claimed range 0 to 10 and is dropped, while the one at 17 stands
        // free and is kept.
        QTest::newRow("name inside full name") << QStringLiteral("John Smith came. John left.")
                                               << QStringList{"John", "John Smith"} << QList<Range>{{0, 10}, {17, 4}};
        QTest::newRow("case-sensitive") << QStringLiteral("smith Smith") << QStringList{"Smith"}
                                        << QList<Range>{{6, 5}};
        // An empty span text yields no range, though it could be found at every position.
        QTest::newRow("absent and empty") << QStringLiteral("abc") << QStringList{"zzz", ""} << QList<Range>{};
        // Both spans match the same two places, and each place is claimed once.
        QTest::newRow("same text twice") << QStringLiteral("Ann and Ann") << QStringList{"Ann", "Ann"}
                                         << QList<Range>{{0, 3}, {8, 3}};
        // The first range ends at 1 where the second begins; ranges that only touch do not
        // overlap.
        QTest::newRow("touching both kept")
            << QStringLiteral("AB") << QStringList{"A", "B"} << QList<Range>{{0, 1}, {1, 1}};
        // The emoji takes two UTF-16 units and the space one, so the name starts at 3. Positions
        // count units, as QString does, not visible characters.
        QTest::newRow("after emoji, UTF-16 positions")
            << QStringLiteral("\U0001F600 Bob") << QStringList{"Bob"} << QList<Range>{{3, 3}};
    }
    void claimedRanges() {
        QFETCH(QString, transcript);
        QFETCH(QStringList, spans);
        QFETCH(QList<Range>, expected);
        QList<DetectedSpan> detected;
        for (const QString& text : spans)
            detected.append(span(text));
        QCOMPARE(IdentifierHighlights::claimedRanges(transcript, detected), expected);
    }

    void bannerNounFollowsTheCount() {
        QCOMPARE(IdentifierHighlights::bannerText(1),
                 QStringLiteral("1 PII entity redacted before cloud send \u2014 kept locally for display."));
        QCOMPARE(IdentifierHighlights::bannerText(3),
                 QStringLiteral("3 PII entities redacted before cloud send \u2014 kept locally for display."));
    }
    void importProgressJudgesTheTimeLeftFromThePaceSoFar_data() {
        QTest::addColumn<double>("transcribed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<std::optional<FileImportProgress>>("expected");
        // A duration of 0 means the length is not known, so there is no progress value at all and
        // not a fraction of 0.
        QTest::newRow("length unknown") << 30.0 << 0.0 << 30.0 << std::optional<FileImportProgress>();
        // A tenth is done, but 9.9 s have passed: the fraction is given and the time left stays
        // empty.
        QTest::newRow("too soon to judge") << 720.0 << 7200.0 << 9.9 << std::optional(FileImportProgress{0.1, {}});
        // Here 60 s have passed, but only 72 of 7200 s are transcribed. A hundredth is too small a
        // share to judge the pace from, so both elapsed time and share must be large enough.
        QTest::newRow("too little to judge") << 72.0 << 7200.0 << 60.0 << std::optional(FileImportProgress{0.01, {}});
        // A quarter in 100 s: three quarters take another 300 s.
        QTest::newRow("judged") << 1800.0 << 7200.0 << 100.0 << std::optional(FileImportProgress{0.25, 300.0});
        // A header that understated the length: the bar stops at full.
        QTest::newRow("past the stated length")
            << 7300.0 << 7200.0 << 100.0 << std::optional(FileImportProgress{1, 0.0});
    }
    void importProgressJudgesTheTimeLeftFromThePaceSoFar() {
        QFETCH(double, transcribed);
        QFETCH(double, duration);
        QFETCH(double, elapsed);
        QFETCH(std::optional<FileImportProgress>, expected);
        const std::optional<FileImportProgress> progress = ImportProgress::of({transcribed, duration}, elapsed);
        QCOMPARE(progress.has_value(), expected.has_value());
        // With no value expected, and none found by the check above, there is nothing to
        // dereference.
        if (!expected)
            return;
        QCOMPARE(progress->fraction, expected->fraction);
        // Whether a time is given is compared first, so the values are read only when both sides
        // hold one.
        QCOMPARE(progress->secondsLeft.has_value(), expected->secondsLeft.has_value());
        if (expected->secondsLeft)
            QCOMPARE(*progress->secondsLeft, *expected->secondsLeft);
    }

    void importChipText_data() {
        QTest::addColumn<std::optional<FileImportProgress>>("progress");
        QTest::addColumn<QString>("expected");
        QTest::newRow("length unknown") << std::optional<FileImportProgress>() << QStringLiteral("Transcribing file…");
        QTest::newRow("not judged yet") << std::optional(FileImportProgress{0.372, {}})
                                        << QStringLiteral("Transcribing file… 37 %");
        // In binary floating point 0.29 times 100 comes out just under 29, so cutting it off
        // directly would show 28 %.
        QTest::newRow("no rounding error")
            << std::optional(FileImportProgress{0.29, {}}) << QStringLiteral("Transcribing file… 29 %");
        // 99.6 % is shown as 99: rounding up would claim the file is finished with 30 s still to
        // go.
        QTest::newRow("never full before the end") << std::optional(FileImportProgress{0.996, 30.0})
                                                   << QStringLiteral("Transcribing file… 99 % · about 30 s left");
        // 740 s are 12 minutes and 20 seconds; the chip names whole minutes and drops the rest.
        QTest::newRow("minutes") << std::optional(FileImportProgress{0.37, 12 * 60 + 20.0})
                                 << QStringLiteral("Transcribing file… 37 % · about 12 min left");
        // 42 s read as 40, which keeps the text from changing with every second.
        QTest::newRow("seconds in steps of five") << std::optional(FileImportProgress{0.9, 42.0})
                                                  << QStringLiteral("Transcribing file… 90 % · about 40 s left");
        // A full bar with 0 s left gets words of its own and not "about 0 s left".
        QTest::newRow("the last second") << std::optional(FileImportProgress{1, 0.0})
                                         << QStringLiteral("Transcribing file… 100 % · almost there");
    }
    void importChipText() {
        QFETCH(std::optional<FileImportProgress>, progress);
        QFETCH(QString, expected);
        QCOMPARE(ImportProgress::chipText(progress), expected);
    }
};

QTEST_GUILESS_MAIN(TestWorkbenchTexts)
#include "TestWorkbenchTexts.moc"
