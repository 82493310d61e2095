// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandTerminalState.h"

#include <QTest>

using namespace vantrel;

using Face = CommandTerminalState::Face;
// Lets a QVariant carry the inputs, which the test table needs for its column. The macro has to
// stand outside any namespace and before the type is first used in addColumn.
Q_DECLARE_METATYPE(CommandTerminalState::Inputs)

/// The terminal's header, run condition and buttons in each of its states.
class TestCommandTerminalState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row after the first copies an earlier one and changes only what its name tells, so a
    // differing result can be traced to that change.
    void states_data() {
        QTest::addColumn<CommandTerminalState::Inputs>("inputs");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("canRun");
        QTest::addColumn<QString>("mic"); // enabled ('1'/'0') and face ('m'/'s')
        QTest::addColumn<QString>("micHelp");
        QTest::addColumn<QString>("run"); // enabled and face ('r'/'s')

        CommandTerminalState::Inputs idle;
        idle.commandText = QStringLiteral("make it shorter");
        idle.focusedTitle = QStringLiteral("Referral letter");
        idle.focusedText = QStringLiteral("Dear Dr A");
        idle.speechModelReady = true;
        // The baseline, with an instruction, a note with text and the model ready. "1m" reads as
        // an enabled button with the microphone face, "1r" as an enabled one with the run face.
        QTest::newRow("idle, ready to run") << idle << QStringLiteral("Editing Referral letter") << true << "1m"
                                            << QStringLiteral("Dictate a command") << "1r";

        CommandTerminalState::Inputs blank = idle;
        // White space alone counts as no instruction. The microphone stays enabled, so a command
        // can still be dictated.
        blank.commandText = QStringLiteral("  \n\t");
        QTest::newRow("blank instruction") << blank << QStringLiteral("Editing Referral letter") << false << "1m"
                                           << QStringLiteral("Dictate a command") << "0r";

        CommandTerminalState::Inputs emptyNote = idle;
        emptyNote.focusedTitle = QStringLiteral("Transcript");
        emptyNote.focusedText = QStringLiteral(" \n");
        QTest::newRow("empty note") << emptyNote << QStringLiteral("Editing Transcript") << false << "1m"
                                    << QStringLiteral("Dictate a command") << "0r";

        // Recording into the note disables both buttons but leaves the header and the microphone's
        // help as they are when idle.
        CommandTerminalState::Inputs dictating = idle;
        dictating.isRecording = true;
        QTest::newRow("dictating into the note") << dictating << QStringLiteral("Editing Referral letter") << false
                                                 << "0m" << QStringLiteral("Dictate a command") << "0r";

        CommandTerminalState::Inputs preparing = idle;
        // The model matters to the microphone only: an instruction already in the field can still
        // be run.
        preparing.speechModelReady = false;
        QTest::newRow("speech model preparing") << preparing << QStringLiteral("Editing Referral letter") << true
                                                << "0m" << QStringLiteral("Preparing speech model\u2026") << "1r";
        // Copied from the preparing row, so the model is still not ready; the failure's help must
        // win over the preparing one.
        CommandTerminalState::Inputs failed = preparing;
        failed.speechModelFailed = true;
        QTest::newRow("speech model failed")
            << failed << QStringLiteral("Editing Referral letter") << true << "0m"
            << QStringLiteral("Dictate a command \u2014 the speech model couldn't be prepared; the banner above says "
                              "why and offers Retry")
            << "1r";

        CommandTerminalState::Inputs listening = idle;
        listening.isCommandRecording = true;
        QTest::newRow("command mic, nothing heard") << listening << QStringLiteral("Listening\u2026") << false << "1s"
                                                    << QStringLiteral("Stop dictating the command") << "0r";
        // The row above holds its own copy, so changing the same object here leaves it as it was.
        // The words heard so far replace "Listening…" in the header, in quotation marks.
        listening.commandPartial = QStringLiteral("and clearer");
        QTest::newRow("command mic, partial") << listening << QStringLiteral("\u201Cand clearer\u201D") << false << "1s"
                                              << QStringLiteral("Stop dictating the command") << "0r";

        // Here canRun and the run button part: no new command may start, yet the button is
        // enabled, because it now stops the running one.
        CommandTerminalState::Inputs running = idle;
        running.isRunningCommand = true;
        QTest::newRow("running") << running << QStringLiteral("Applying to Referral letter\u2026") << false << "0m"
                                 << QStringLiteral("Dictate a command") << "1s";
    }

    void states() {
        QFETCH(CommandTerminalState::Inputs, inputs);
        QFETCH(QString, header);
        QFETCH(bool, canRun);
        QFETCH(QString, mic);
        QFETCH(QString, micHelp);
        QFETCH(QString, run);

        const CommandTerminalState state = CommandTerminalState::from(inputs);
        QCOMPARE(state.header, header);
        QCOMPARE(state.canRun, canRun);
        // Worked out from the inputs instead of a column: only dictating or running a command
        // locks the field, so it stays open while the note is recorded.
        QCOMPARE(state.fieldEnabled, !inputs.isCommandRecording && !inputs.isRunningCommand);
        QCOMPARE(state.micEnabled, mic[0] == u'1');
        // For "1s" the first character expects an enabled button and the second the stop face; any
        // letter other than 's' stands for the usual face.
        QCOMPARE(state.micFace, mic[1] == u's' ? Face::stop : Face::microphone);
        QCOMPARE(state.micHelp, micHelp);
        QCOMPARE(state.runEnabled, run[0] == u'1');
        QCOMPARE(state.runFace, run[1] == u's' ? Face::stop : Face::run);
        // The help depends on a running command alone, so a disabled run button keeps "Run
        // command".
        QCOMPARE(state.runHelp,
                 inputs.isRunningCommand ? QStringLiteral("Stop") : QStringLiteral("Run command (\u21A9)"));
    }
};

// The state is computed from plain values without any widget, so the test needs no display.
QTEST_GUILESS_MAIN(TestCommandTerminalState)
#include "TestCommandTerminalState.moc"
