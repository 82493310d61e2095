// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/StopPhraseGate.h"

#include <QTest>

using namespace vantrel;

namespace {

// Fields other than the phrase stay as defaultStop() sets them, and the list holds just this one
// command.
QList<VoiceCommand> stopCommand(const QString& phrase) {
    VoiceCommand command = VoiceCommand::defaultStop();
    command.phrase = phrase;
    return {command};
}

// Each final lasts one second, and its whole text becomes a single WordTiming however many words
// it has. A count of words in these tests is therefore a count of finals.
TranscriptSegment finalSegment(const QString& text, double start) {
    TranscriptSegment segment;
    segment.text = text;
    segment.startTime = start;
    segment.endTime = start + 1;
    segment.words = {WordTiming{text, start, start + 1}};
    return segment;
}

} // namespace

class TestStopPhraseGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first, then calls gatesFinalsOneByOne() once per row. Values are streamed
    // in the order of the addColumn calls, and QFETCH looks columns up by name and type, so both
    // functions must change together.
    void gatesFinalsOneByOne_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QStringList>("finals");
        QTest::addColumn<QStringList>("committed"); ///< every final's commits, in order
        QTest::addColumn<int>("stopsAt");           ///< the final that completes the phrase, or -1
        QTest::addColumn<QString>("held");          ///< what waits after the last final

        const QString shipped = QStringLiteral("stop dictation");
        const QString threeWords = QStringLiteral("stop the recording");
        QTest::newRow("phrase in one final")
            << shipped << QStringList{"Review bloods stop dictation"} << QStringList{"Review bloods"} << 0 << QString();
        // "Take two tablets" passes at final 0, "daily stop" waits at final 1, and "dictation."
        // completes the phrase at final 2, which leaves "daily" as the text before it.
        QTest::newRow("phrase split over two finals")
            << shipped << QStringList{"Take two tablets", "daily stop", "dictation."}
            << QStringList{"Take two tablets", "daily"} << 2 << QString();
        QTest::newRow("a full stop the recogniser added mid-phrase")
            << shipped << QStringList{"Stop.", "dictation."} << QStringList{} << 1 << QString();
        QTest::newRow("a comma between the words")
            << shipped << QStringList{"Well, stop,", "Dictation."} << QStringList{"Well,"} << 1 << QString();
        // Compare the row with "Stop." alone: there the full stop is ignored, but with "Please" in
        // front the same mark keeps the phrase from forming.
        QTest::newRow("a sentence end between the words")
            << shipped << QStringList{"Please stop.", "Dictation."} << QStringList{"Please stop.", "Dictation."} << -1
            << QString();
        QTest::newRow("an exclamation between the words")
            << shipped << QStringList{"Stop!", "Dictation."} << QStringList{"Stop!", "Dictation."} << -1 << QString();
        QTest::newRow("a held final let through when the phrase does not go on")
            << shipped << QStringList{"Tell him to stop", "smoking."} << QStringList{"Tell him to stop", "smoking."}
            << -1 << QString();
        QTest::newRow("a stop as the last word waits")
            << shipped << QStringList{"Review and stop"} << QStringList{} << -1 << QStringLiteral("Review and stop");
        // The second final holds the whole phrase by itself, so the waiting "Review stop" comes
        // out intact, its own "stop" included.
        QTest::newRow("a held start before the whole phrase")
            << shipped << QStringList{"Review stop", "stop dictation"} << QStringList{"Review stop"} << 1 << QString();
        QTest::newRow("three words over three finals")
            << threeWords << QStringList{"Done.", "Stop", "the", "recording."} << QStringList{"Done."} << 3
            << QString();
        // Finals held together come out joined as one segment, "Stop the", while the final that
        // broke the phrase stays separate.
        QTest::newRow("three finals that are not the phrase")
            << threeWords << QStringList{"Stop", "the", "bleeding."} << QStringList{"Stop the", "bleeding."} << -1
            << QString();
        // The second "stop" breaks the first attempt and also begins the next one, so only the
        // first "Stop" is committed.
        QTest::newRow("a new start after a broken one")
            << threeWords << QStringList{"Stop", "stop", "the recording"} << QStringList{"Stop"} << 2 << QString();
        QTest::newRow("a disabled command stops nothing") << QString() << QStringList{"Review stop", "dictation"}
                                                          << QStringList{"Review stop", "dictation"} << -1 << QString();
    }
    void gatesFinalsOneByOne() {
        QFETCH(QString, phrase);
        QFETCH(QStringList, finals);
        QFETCH(QStringList, committed);
        QFETCH(int, stopsAt);
        QFETCH(QString, held);
        // An empty phrase in a row means a disabled command. It still gets a real phrase, so the
        // row tests the enabled flag rather than an empty phrase.
        QList<VoiceCommand> commands = stopCommand(phrase.isEmpty() ? QStringLiteral("stop dictation") : phrase);
        commands.first().enabled = !phrase.isEmpty();

        // One gate sees all finals of a row, since a held start must survive from one take() to
        // the next.
        StopPhraseGate gate;
        QStringList passed;
        int stopped = -1;
        for (int i = 0; i < finals.size(); ++i) {
            const StopPhraseGate::Step step = gate.take(finalSegment(finals.at(i), i), commands);
            for (const TranscriptSegment& segment : step.commit)
                passed.append(segment.text);
            // Text before the phrase is appended after the step's commits, which keeps the spoken
            // order that the committed column expects.
            if (step.beforePhrase) {
                QVERIFY(step.stopPhrase);
                passed.append(step.beforePhrase->text);
            }
            if (step.stopPhrase) {
                // The gate reports the phrase as configured, not as heard: "Stop." and
                // "dictation." give "stop dictation".
                QCOMPARE(*step.stopPhrase, phrase);
                // Fails if a row stops twice.
                QCOMPARE(stopped, -1);
                stopped = i;
            }
        }
        QCOMPARE(passed, committed);
        QCOMPARE(stopped, stopsAt);
        QCOMPARE(gate.held() ? gate.held()->text : QString(), held);
        // release() must hand over the same text held() showed and leave the gate empty.
        const std::optional<TranscriptSegment> released = gate.release();
        QCOMPARE(released ? released->text : QString(), held);
        QVERIFY(!gate.held());
    }

    // What a held final becomes keeps the times and words of every final it was made of.
    void joinedFinalsKeepTheirTimes() {
        StopPhraseGate gate;
        const QList<VoiceCommand> commands = stopCommand(QStringLiteral("stop the recording"));
        QVERIFY(gate.take(finalSegment(QStringLiteral("Nil by mouth stop"), 2), commands).commit.isEmpty());
        QVERIFY(gate.take(finalSegment(QStringLiteral("the"), 3), commands).commit.isEmpty());
        const StopPhraseGate::Step step = gate.take(finalSegment(QStringLiteral("recording."), 4), commands);
        QCOMPARE(step.stopPhrase, QStringLiteral("stop the recording"));
        QVERIFY(step.commit.isEmpty());
        // QVERIFY returns on failure, so the dereference below is reached only with a value.
        QVERIFY(step.beforePhrase);
        const TranscriptSegment& before = *step.beforePhrase;
        QCOMPARE(before.text, QStringLiteral("Nil by mouth"));
        QCOMPARE(before.startTime, 2.0);
        // The end is that of the last final, 4 + 1, although the text was cut back to "Nil by
        // mouth"; removing the phrase does not trim the times.
        QCOMPARE(before.endTime, 5.0);
        QCOMPARE(before.words.size(), 3);
    }
};

// The guiless main runs the tests without a GUI application. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStopPhraseGate)
#include "TestStopPhraseGate.moc"
