// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/DiagnosticsReport.h"

#include <QTest>

using namespace vantrel;
using Row = DiagnosticsReport::Row;

// QTest::addColumn and QFETCH pass values through Qt's meta-type system, so the column types
// defined outside Qt are declared here. The macro specialises a global template, which is why
// these lines stay outside any namespace.
Q_DECLARE_METATYPE(DiagnosticsReport::Inputs)
Q_DECLARE_METATYPE(vantrel::PrivacyMetrics)
Q_DECLARE_METATYPE(QList<DiagnosticsReport::Row>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Gives every segment a fresh id, so two calls with the same speaker yield distinct segments that
// share only the speaker name. The speaker counts checked below therefore depend on names, not on
// the number of segments.
SpeakerSegment segment(const QString& speaker) { return {QUuid::createUuid(), speaker, 0, 1}; }

// Flattens the groups to their titles in order, so one QCOMPARE checks presence, absence and
// sequence together.
QStringList titles(const QList<DiagnosticsReport::Group>& groups) {
    QStringList out;
    for (const auto& group : groups)
        out.append(group.title);
    return out;
}

QStringList labels(const QList<Row>& rows) {
    QStringList out;
    for (const Row& row : rows)
        out.append(row.label);
    return out;
}

} // namespace

// Each test fills an Inputs value, builds a DiagnosticsReport from it and compares the rows or
// text it returns. QTest finds the private slots through moc and runs a test once for each row of
// the slot with the same name plus "_data", so the two names must stay in step.
class TestDiagnosticsReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summary_data() {
        QTest::addColumn<DiagnosticsReport::Inputs>("inputs");
        QTest::addColumn<QString>("expected");
        DiagnosticsReport::Inputs all;
        all.realtimeFactor = 12.5;
        // The figure shown as MB is bytes divided by 1048576: 314572800 bytes become "300 MB".
        all.peakResidentBytes = 300ull * 1048576;
        all.enhancementDurationSeconds = 4.2;
        QTest::newRow("all three") << all << QStringLiteral("12.50\u00d7 \u00b7 300 MB \u00b7 4.2s LLM");
        DiagnosticsReport::Inputs memoryOnly;
        memoryOnly.peakResidentBytes = 1572864; // 1.5 MiB rounds to 2
        QTest::newRow("memory only") << memoryOnly << QStringLiteral("2 MB");
        QTest::newRow("nothing measured") << DiagnosticsReport::Inputs{} << QString();
    }
    void summary() {
        QFETCH(DiagnosticsReport::Inputs, inputs);
        QFETCH(QString, expected);
        // A report with no summary is folded into an empty string, so the "nothing measured" row
        // can expect QString().
        QCOMPARE(DiagnosticsReport(inputs).summary().value_or(QString()), expected);
    }

    // The ASR and Enhancement groups vanish when they have no rows, while Diarization keeps its
    // "Enabled" row and System keeps all four of its rows, with a dash for text that was not
    // supplied.
    void nothingMeasuredShowsOnlyDiarizationAndSystem() {
        DiagnosticsReport::Inputs in;
        // "warm" is not a state the report recognises, so it is shown as "unknown"; the next test
        // shows "serious" passing through unchanged.
        in.machine.thermalState = QStringLiteral("warm");
        const DiagnosticsReport report(in);
        QCOMPARE(titles(report.groups()), (QStringList{"Diarization", "System"}));
        QCOMPARE(report.diarizationRows(), (QList<Row>{{"Enabled", "no"}}));
        QCOMPARE(report.systemRows(),
                 (QList<Row>{{"OS", "\u2014"}, {"Device", "\u2014"}, {"Thermal", "unknown"}, {"Mic", "\u2014"}}));
    }

    void measuredRowsAreFormattedWithAFullStop() {
        DiagnosticsReport::Inputs in;
        in.modelLoadSeconds = 1.234;
        in.speechThreads = 4;
        // Latency is rounded to whole milliseconds, so 412.6 becomes "413 ms", whereas the model
        // load of 1.234 keeps two decimals as "1.23 s".
        in.firstPartialLatencyMs = 412.6;
        in.realtimeFactor = 3;
        in.recordingDurationSeconds = 75.04;
        in.diarizationEnabled = true;
        in.diarizationStatus = QStringLiteral("Diarizer ready");
        // Three segments but two distinct names, hence "2" in the Speakers row.
        in.speakerSegments = {segment("A"), segment("A"), segment("B")};
        in.enhancementModelLabel = QStringLiteral("claude");
        in.enhancementInputChars = 120;
        in.llmCallSeconds = 2;
        in.machine.thermalState = QStringLiteral("serious");
        in.machine.microphone = QStringLiteral("FakeMic");
        const DiagnosticsReport report(in);
        QCOMPARE(report.asrRows(), (QList<Row>{{"Model load", "1.23 s"},
                                               {"Compute", "CPU \u00b7 ggml \u00b7 4 threads"},
                                               {"First partial", "413 ms"},
                                               {"RTFx", "3.00\u00d7"},
                                               {"Recording", "75.0 s"}}));
        QCOMPARE(report.diarizationRows(),
                 (QList<Row>{{"Enabled", "yes"}, {"Status", "Diarizer ready"}, {"Speakers", "2"}}));
        // Input characters without output characters: no "Chars in / out" row.
        QCOMPARE(report.enhancementRows(), (QList<Row>{{"Model", "claude"}, {"LLM call", "2.00 s"}}));
        // Rows are picked by position: Thermal is third and Mic fourth, the order fixed by the
        // full comparison in the previous test.
        QCOMPARE(report.systemRows()[2], (Row{"Thermal", "serious"}));
        QCOMPARE(report.systemRows()[3], (Row{"Mic", "FakeMic"}));
        QCOMPARE(titles(report.groups()), (QStringList{"ASR", "Diarization", "Enhancement", "System"}));
    }

    void durationRowsTellARecordingFromAnImport_data() {
        QTest::addColumn<std::optional<double>>("recordingDurationSeconds");
        // When this is set, recordingDurationSeconds no longer means a length of audio: the report
        // shows it as "Processing" with two decimals and takes the audio length from here.
        QTest::addColumn<std::optional<double>>("importedAudioSeconds");
        QTest::addColumn<QList<Row>>("expected");
        QTest::newRow("recording") << std::optional(75.04) << std::optional<double>()
                                   << QList<Row>{{"Recording", "75.0 s"}};
        // A two-hour file transcribed in 38.7 s: its length is the audio's, the 38.7 s the processing time.
        QTest::newRow("import") << std::optional(38.7) << std::optional(7200.0)
                                << QList<Row>{{"Audio", "7200.0 s"}, {"Processing", "38.70 s"}};
        QTest::newRow("neither") << std::optional<double>() << std::optional<double>() << QList<Row>{};
    }
    void durationRowsTellARecordingFromAnImport() {
        QFETCH(std::optional<double>, recordingDurationSeconds);
        QFETCH(std::optional<double>, importedAudioSeconds);
        QFETCH(QList<Row>, expected);
        DiagnosticsReport::Inputs in;
        // The factor is an input, not worked out from the durations: the "neither" row has no
        // durations and still expects it. The value agrees with the import row, 7200 / 38.7 being
        // about 186.05.
        in.realtimeFactor = 186.05;
        in.recordingDurationSeconds = recordingDurationSeconds;
        in.importedAudioSeconds = importedAudioSeconds;
        in.peakResidentBytes = 150ull * 1048576;
        // These neighbours are present for every data row, so the comparison also proves that the
        // duration rows sit between them, and that nothing is left in between when both durations
        // are absent.
        const QList<Row> around{{"RTFx", "186.05\u00d7"}, {"Peak RSS", "150 MB"}};
        QCOMPARE(DiagnosticsReport(in).asrRows(), around.first(1) + expected + around.last(1));
    }

    void privacyRows_data() {
        QTest::addColumn<PrivacyMetrics>("metrics");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("analysis");
        PrivacyMetrics none;
        QTest::newRow("no on-device pass")
            << none << QStringList{"Total", "Regex spans", "Entities redacted"} << QString();
        // The values are positional, so reordering the struct's fields would change these cases.
        // The second is the analysis time, the third the chunk count and the last the number of
        // drug fixes, whose row appears only when it is not zero.
        PrivacyMetrics one{1.5, 0.25, 1, true, 3, 2, 0};
        QTest::newRow("one chunk") << one << QStringList{"Total", "FM analysis", "Regex spans", "Entities redacted"}
                                   << QStringLiteral("0.25 s \u00b7 1 chunk");
        // The flag is false here, yet three chunks are enough to bring up the "FM analysis" row.
        PrivacyMetrics failedChunks{1, 0.5, 3, false, 0, 0, 2};
        QTest::newRow("chunks and drug fixes")
            << failedChunks << QStringList{"Total", "FM analysis", "Regex spans", "Entities redacted", "Drug fixes"}
            << QStringLiteral("0.50 s \u00b7 3 chunks");
        // The opposite case: no chunks, but the flag alone keeps the row, with the plural "0
        // chunks".
        PrivacyMetrics ranWithoutChunks{1, 0, 0, true, 0, 0, 0};
        QTest::newRow("ran, zero chunks")
            << ranWithoutChunks << QStringList{"Total", "FM analysis", "Regex spans", "Entities redacted"}
            << QStringLiteral("0.00 s \u00b7 0 chunks");
    }
    void privacyRows() {
        QFETCH(PrivacyMetrics, metrics);
        QFETCH(QStringList, labels);
        QFETCH(QString, analysis);
        DiagnosticsReport::Inputs in;
        in.privacyMetrics = metrics;
        const QList<Row> rows = DiagnosticsReport(in).privacyRows();
        // The fetched column hides the helper of the same name, so the helper needs the global
        // qualifier.
        QCOMPARE(::labels(rows), labels);
        // An empty expectation marks the case without an "FM analysis" row, where index 1 would be
        // "Regex spans". Indexing is in range because a failed label comparison has already
        // returned from the test.
        if (!analysis.isEmpty())
            QCOMPARE(rows[1].value, analysis);
    }

    void diarizationSummary_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QStringList>("speakers");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one speaker") << false << QStringList{"A", "A"} << QString() << QStringLiteral("1 speaker");
        // Known speakers take precedence over the status text once recording has stopped.
        QTest::newRow("two speakers") << false << QStringList{"A", "B", "A"} << QStringLiteral("Diarized")
                                      << QStringLiteral("2 speakers");
        // While recording, existing segments are ignored and "Diarizer ready" is not worth a
        // summary, so nothing is shown.
        QTest::newRow("recording ignores old segments")
            << true << QStringList{"A", "B"} << QStringLiteral("Diarizer ready") << QString();
        QTest::newRow("recording shows loading") << true << QStringList{"A"} << QStringLiteral("Loading diarizer model")
                                                 << QStringLiteral("Loading diarizer model");
        QTest::newRow("diarizing") << false << QStringList{} << QStringLiteral("Diarizing captured audio")
                                   << QStringLiteral("Diarizing captured audio");
        // Without speakers, only progress texts such as the loading and diarizing ones come
        // through; a failure status gives no summary.
        QTest::newRow("other status") << false << QStringList{} << QStringLiteral("Diarization failed") << QString();
    }
    void diarizationSummary() {
        QFETCH(bool, recording);
        QFETCH(QStringList, speakers);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        DiagnosticsReport::Inputs in;
        in.isRecording = recording;
        in.diarizationStatus = status;
        for (const QString& speaker : speakers)
            in.speakerSegments.append(segment(speaker));
        QCOMPARE(DiagnosticsReport(in).diarizationSummary().value_or(QString()), expected);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file rather than a header.
QTEST_GUILESS_MAIN(TestDiagnosticsReport)
#include "TestDiagnosticsReport.moc"
