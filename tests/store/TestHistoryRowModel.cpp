// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HistoryRowModel.h"

#include <QLocale>
#include <QTest>

#include <cstdlib>

using namespace vantrel;

using Rows = QList<HistoryRowModel::DiagnosticsRow>;

namespace {

// The initializer runs before main, so the time zone and default locale are set before any row
// text is built. The expected texts contain a US English date and clock time that a machine with
// other settings could format differently.
const bool fixedZoneAndLocale = [] {
    ::setenv("TZ", "UTC", 1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return true;
}();

// The count covers the added versions only; the subtitle adds one for the transcript itself. The
// timestamp is fixed at 09:05 UTC, which appears as "9:05 AM" in the expected texts.
DictationHistoryItem itemWithVersions(int count) {
    DictationHistoryItem item;
    item.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 5), Qt::UTC);
    for (int i = 0; i < count; ++i)
        item.versions.append(TranscriptVersion{QUuid::createUuid(), QStringLiteral("V"), QString(), {}, {}, {}});
    return item;
}

// The fixed values reappear in the expected rows: 1.234 as "1.23 s" in Total, 0.5 as "0.50 s" in
// the analysis row, then 3 regex spans and 4 redacted entities. Only the chunk count, the ran flag
// and the drug fixes vary between cases.
PrivacyMetrics privacy(qint64 chunks, bool ran, qint64 drugs = 0) {
    return PrivacyMetrics{1.234, 0.5, chunks, ran, 3, 4, drugs};
}

} // namespace

class TestHistoryRowModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The number shown is the version count plus one, so an item without versions still reads "1
    // version", in the singular, and two versions read "3 versions".
    void subtitleCountsTranscriptAndVersions_data() {
        QTest::addColumn<int>("versions");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << QStringLiteral("1 version · Mar 1, 2026, 9:05 AM");
        QTest::newRow("one") << 1 << QStringLiteral("2 versions · Mar 1, 2026, 9:05 AM");
        QTest::newRow("two") << 2 << QStringLiteral("3 versions · Mar 1, 2026, 9:05 AM");
    }
    void subtitleCountsTranscriptAndVersions() {
        QVERIFY(fixedZoneAndLocale);
        QFETCH(int, versions);
        QFETCH(QString, expected);
        QCOMPARE(HistoryRowModel::subtitleText(StoredSession(itemWithVersions(versions))), expected);
    }

    void patientChip_data() {
        QTest::addColumn<std::optional<PatientIdentity>>("patient");
        // The expected value is an optional so that a chip that should be absent is told apart
        // from one with an empty text.
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("no patient") << std::optional<PatientIdentity>() << std::optional<QString>();
        // A name made only of white space counts as no name, and a date of birth alone does not
        // produce a chip.
        QTest::newRow("blank name with date of birth")
            << std::optional(PatientIdentity{QStringLiteral("  \n"), QStringLiteral("01/02/1950"), {}, {}})
            << std::optional<QString>();
        QTest::newRow("name alone") << std::optional(PatientIdentity{QStringLiteral("Jane Roe"), {}, {}, {}})
                                    << std::optional<QString>(QStringLiteral("Jane Roe"));
        QTest::newRow("name and date of birth")
            << std::optional(PatientIdentity{QStringLiteral("Jane Roe"), QStringLiteral("01/02/1950"), {}, {}})
            << std::optional<QString>(QStringLiteral("Jane Roe, DOB 01/02/1950"));
    }
    void patientChip() {
        QFETCH(std::optional<PatientIdentity>, patient);
        QFETCH(std::optional<QString>, expected);
        DictationHistoryItem item;
        item.patient = patient;
        QCOMPARE(HistoryRowModel::patientChipText(item), expected);
    }

    void visitsBadgeNeedsAKeyAndTwoItems() {
        DictationHistoryItem item;
        // A count of three is not enough while the item has no patient key.
        QCOMPARE(HistoryRowModel::visitsBadgeText(item, 3), std::nullopt);
        item.patientKey = QStringLiteral("roe|010250");
        // With the key set, counts of 0 and 1 still give no badge, so a patient with a single
        // document gets none.
        QCOMPARE(HistoryRowModel::visitsBadgeText(item, 0), std::nullopt);
        QCOMPARE(HistoryRowModel::visitsBadgeText(item, 1), std::nullopt);
        QCOMPARE(HistoryRowModel::visitsBadgeText(item, 3), QStringLiteral("3 visits"));
        QCOMPARE(HistoryRowModel::visitsBadgeToolTip(3), QStringLiteral("This patient appears in 3 saved documents"));
    }

    void asrRows_data() {
        QTest::addColumn<SessionMetrics>("metrics");
        QTest::addColumn<Rows>("expected");
        // A metric that was not measured has no row at all, rather than a zero or a dash, so
        // default metrics give an empty list.
        QTest::newRow("nothing measured") << SessionMetrics() << Rows();
        SessionMetrics all;
        all.modelLoadSeconds = 1.236;
        // False adds no row: the expected list has no "Compute" entry, while the "negative memory"
        // case sets true and gets one.
        all.speechProviderReady = false;
        all.firstPartialLatencyMs = 412.6;
        all.realtimeFactor = 12.345;
        // 65.25 is exact in binary and lies halfway between two one-decimal results; the expected
        // text takes the even digit, "65.2 s".
        all.recordingDurationSeconds = 65.25;
        // The unit is 1024 × 1024 bytes: these 157,286,400 bytes must show as "150 MB", where
        // dividing by a million would give 157.
        all.peakResidentBytes = 150LL * 1048576;
        QTest::newRow("everything") << all
                                    << Rows{{"Model load", "1.24 s"},
                                            {"First partial", "413 ms"},
                                            {"RTFx", "12.35×"},
                                            {"Recording", "65.2 s"},
                                            {"Peak RSS", "150 MB"}};
        SessionMetrics negative;
        // A negative size keeps its row and shows a dash, unlike an unset size, which drops the
        // row.
        negative.peakResidentBytes = -1;
        negative.speechProviderReady = true;
        QTest::newRow("negative memory") << negative << Rows{{"Compute", "CPU (ggml)"}, {"Peak RSS", "—"}};
        // A two-hour file transcribed in 38.7 s: its length is the audio's, the 38.7 s the processing time.
        SessionMetrics imported;
        imported.realtimeFactor = 186.05;
        imported.recordingDurationSeconds = 38.7;
        // Setting this changes how the duration above is presented: 38.7 moves from "Recording"
        // with one decimal to "Processing" with two, and "Audio" shows the 7200 s. The factor fits
        // these numbers, as 7200 / 38.7 is about 186.05.
        imported.importedAudioSeconds = 7200;
        QTest::newRow("imported file") << imported
                                       << Rows{{"RTFx", "186.05×"}, {"Audio", "7200.0 s"}, {"Processing", "38.70 s"}};
    }
    void asrRows() {
        QFETCH(SessionMetrics, metrics);
        QFETCH(Rows, expected);
        QCOMPARE(HistoryRowModel::asrRows(metrics), expected);
    }

    void privacyRows_data() {
        QTest::addColumn<std::optional<PrivacyMetrics>>("privacy");
        QTest::addColumn<Rows>("expected");
        // These two rows are expected whenever privacy metrics exist, even when no analysis ran.
        const Rows regexAndEntities{{"Regex spans", "3"}, {"Entities redacted", "4"}};
        QTest::newRow("absent") << std::optional<PrivacyMetrics>() << Rows();
        // With no chunks and no run, the "FM analysis" row is left out although the metrics hold
        // 0.5 s for it.
        QTest::newRow("no analysis") << std::optional(privacy(0, false))
                                     << Rows{{"Total", "1.23 s"}} + regexAndEntities;
        QTest::newRow("one chunk") << std::optional(privacy(1, true))
                                   << Rows{{"Total", "1.23 s"}, {"FM analysis", "0.50 s · 1 chunk"}} + regexAndEntities;
        // Either sign of analysis is enough for its row: here the run flag with zero chunks, in
        // the next case three chunks without the flag.
        QTest::newRow("ran on no chunks")
            << std::optional(privacy(0, true))
            << Rows{{"Total", "1.23 s"}, {"FM analysis", "0.50 s · 0 chunks"}} + regexAndEntities;
        // The "Drug fixes" row comes last and appears here because the count is 2; the other cases
        // leave it at 0 and expect no such row.
        QTest::newRow("failed on chunks, drug fixes")
            << std::optional(privacy(3, false, 2))
            << Rows{{"Total", "1.23 s"}, {"FM analysis", "0.50 s · 3 chunks"}} + regexAndEntities +
                   Rows{{"Drug fixes", "2"}};
    }
    void privacyRows() {
        QFETCH(std::optional<PrivacyMetrics>, privacy);
        QFETCH(Rows, expected);
        SessionMetrics metrics;
        metrics.privacyMetrics = privacy;
        QCOMPARE(HistoryRowModel::privacyRows(metrics), expected);
    }

    void otherGroupsAndTheirOrder() {
        SessionMetrics metrics;
        metrics.enhancementModelLabel = QStringLiteral("Claude");
        metrics.enhancementProviderId = QStringLiteral("bedrock-au");
        // Only the input size is set so far, so the first comparison expects no "Chars in / out"
        // row.
        metrics.enhancementInputChars = 1200;
        metrics.llmCallSeconds = 3.5;
        metrics.enhancementDurationSeconds = 4.25;
        // The prompt id is set but must not appear among the enhancement rows compared below.
        metrics.enhancementPromptId = QStringLiteral("never shown");
        metrics.speakerCount = 2;
        metrics.osVersion = QStringLiteral("Linux 6.1.0");
        metrics.audioRoute = QStringLiteral("FakeMic");
        QCOMPARE(HistoryRowModel::enhancementRows(metrics),
                 (Rows{{"Model", "Claude"}, {"Backend", "bedrock-au"}, {"LLM call", "3.50 s"}, {"Total", "4.25 s"}}));
        // With both sizes known the row appears at index 2, between "Backend" and "LLM call".
        metrics.enhancementOutputChars = 800;
        // value(2) returns a default row if the list is too short, so a missing row fails the
        // comparison instead of reading out of range.
        QCOMPARE(HistoryRowModel::enhancementRows(metrics).value(2),
                 (HistoryRowModel::DiagnosticsRow{"Chars in / out", "1200 → 800"}));
        QCOMPARE(HistoryRowModel::diarizationRows(metrics), (Rows{{"Speakers", "2"}}));
        QCOMPARE(HistoryRowModel::systemRows(metrics), (Rows{{"OS", "Linux 6.1.0"}, {"Mic", "FakeMic"}}));

        QStringList titles;
        for (const HistoryRowModel::DiagnosticsGroup& group : HistoryRowModel::diagnosticsGroups(metrics))
            titles.append(group.title);
        // Groups without rows are left out: nothing has been set for ASR or privacy yet.
        QCOMPARE(titles, (QStringList{"Diarization", "Enhancement", "System"}));
        // Privacy and ASR are filled in last yet must land in their fixed places, ASR first and
        // Privacy before Enhancement. The titles therefore follow a set order, not the order in
        // which metrics were assigned.
        metrics.privacyMetrics = privacy(0, false);
        metrics.modelLoadSeconds = 1;
        titles.clear();
        for (const HistoryRowModel::DiagnosticsGroup& group : HistoryRowModel::diagnosticsGroups(metrics))
            titles.append(group.title);
        QCOMPARE(titles, (QStringList{"ASR", "Diarization", "Privacy", "Enhancement", "System"}));
    }
};

// This main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestHistoryRowModel)
#include "TestHistoryRowModel.moc"
