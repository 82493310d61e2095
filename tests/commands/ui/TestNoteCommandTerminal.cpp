// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/PendingLineEdit.h"
#include "commands/ui/NoteCommandTerminal.h"
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "support/EventCount.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

struct Fixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};
    SessionStore session{settings};
    int runs = 0;
    int toggles = 0;
    PendingLineEdit pending;
    NoteCommandTerminal terminal{session, {[this] { ++runs; }, [this] { ++toggles; }, &pending}};

    Fixture() {
        session.setTranscript(QStringLiteral("Seen today."), 11);
        session.setModelPrepState(ModelPrepState::ready());
        terminal.resize(600, 120);
        terminal.show();
    }
};

} // namespace

/// The terminal widget over a live session: the field bound both ways, Return, the two buttons and the header.
class TestNoteCommandTerminal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldIsTheSessionsInstruction() {
        Fixture f;
        QTest::keyClicks(f.terminal.field(), QStringLiteral("make it shorter"));
        QCOMPARE(f.session.commandText(), QStringLiteral("make it shorter"));

        // Dictated fragments reach the field through the session.
        f.session.appendCommandText(QStringLiteral("and clearer"));
        QTRY_COMPARE(f.terminal.field()->toPlainText(), QStringLiteral("make it shorter and clearer"));
        QCOMPARE(f.runs, 0);
    }

    void returnRunsOnlyWhenACommandMay_data() {
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("runs");

        QTest::newRow("instruction and note") << QStringLiteral("make it shorter") << false << 1;
        QTest::newRow("blank instruction") << QStringLiteral("   ") << false << 0;
        QTest::newRow("while dictating") << QStringLiteral("make it shorter") << true << 0;
    }

    void returnRunsOnlyWhenACommandMay() {
        QFETCH(QString, instruction);
        QFETCH(bool, recording);
        QFETCH(int, runs);

        Fixture f;
        f.session.setCommandText(instruction);
        f.session.setIsRecording(recording);
        QTRY_COMPARE(f.terminal.micButton()->isEnabled(), !recording); // the terminal has caught up
        QTest::keyClick(f.terminal.field(), Qt::Key_Return);
        QCOMPARE(f.runs, runs);
        QCOMPARE(f.session.commandText(), instruction); // Return never adds a line break
        QCOMPARE(f.terminal.runButton()->isEnabled(), runs == 1);
    }

    void buttonsFollowTheSession() {
        Fixture f;
        f.session.setCommandText(QStringLiteral("make it shorter"));
        QTRY_VERIFY(f.terminal.runButton()->isEnabled());
        QCOMPARE(f.terminal.header()->text(), QStringLiteral("Editing Transcript"));
        QCOMPARE(f.terminal.runButton()->toolTip(), QStringLiteral("Run command (\u21A9)"));
        QCOMPARE(f.terminal.runButton()->accessibleName(), QStringLiteral("Run command"));
        QTest::mouseClick(f.terminal.runButton(), Qt::LeftButton);
        QCOMPARE(f.runs, 1);

        f.session.setIsRunningCommand(true);
        QTRY_COMPARE(f.terminal.header()->text(), QStringLiteral("Applying to Transcript\u2026"));
        QCOMPARE(f.terminal.runButton()->accessibleName(), QStringLiteral("Stop the command"));
        QVERIFY(!f.terminal.field()->isEnabled());
        QVERIFY(!f.terminal.micButton()->isEnabled());
        QVERIFY(f.terminal.runButton()->isEnabled()); // it stops the run
        QCOMPARE(f.terminal.runButton()->toolTip(), QStringLiteral("Stop"));
        QTest::mouseClick(f.terminal.runButton(), Qt::LeftButton);
        QCOMPARE(f.runs, 2);
        f.session.setIsRunningCommand(false);

        f.session.setModelPrepState(ModelPrepState::preparing(0.5, QStringLiteral("Loading")));
        QTRY_COMPARE(f.terminal.micButton()->toolTip(), QStringLiteral("Preparing speech model\u2026"));
        QVERIFY(!f.terminal.micButton()->isEnabled());
        f.session.setModelPrepState(ModelPrepState::ready());
        QTRY_VERIFY(f.terminal.micButton()->isEnabled());
        QTest::mouseClick(f.terminal.micButton(), Qt::LeftButton);
        QCOMPARE(f.toggles, 1);

        f.session.setIsCommandRecording(true);
        f.session.setCommandPartial(QStringLiteral("and formal"));
        QTRY_COMPARE(f.terminal.header()->text(), QStringLiteral("\u201Cand formal\u201D"));
        QVERIFY(!f.terminal.field()->isEnabled());
        QVERIFY(!f.terminal.runButton()->isEnabled());
        QVERIFY(f.terminal.micButton()->isEnabled());
        QCOMPARE(f.terminal.micButton()->toolTip(), QStringLiteral("Stop dictating the command"));
    }

    // A held line edit: its question, the line with the changed words marked, the keyboard on Apply; the answer
    // goes to the held edit once and the offer goes away.
    void aHeldLineEditIsShownUntilAnswered_data() {
        QTest::addColumn<bool>("apply");
        QTest::newRow("Return applies") << true;
        QTest::newRow("Discard") << false;
    }
    void aHeldLineEditIsShownUntilAnswered() {
        QFETCH(bool, apply);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.terminal));
        QVERIFY(!f.terminal.lineEditOffer()->isVisible());
        int applied = 0;
        int discarded = 0;
        const QString question = QStringLiteral(
            "The edit changes \u201ccontinue\u201d to \u201cstop\u201d in line 7, which your instruction didn't name.");
        f.pending.hold(
            {question, QStringLiteral("- Lisinopril 10 mg <daily>, stop."), {{28, 4}}}, [&] { ++applied; },
            [&] { ++discarded; });
        QVERIFY(f.terminal.lineEditOffer()->isVisible());
        QCOMPARE(f.terminal.offerQuestion()->text(), question);
        QCOMPARE(f.terminal.offerText()->text(),
                 QStringLiteral("- Lisinopril 10 mg &lt;daily&gt;, <b><u>stop</u></b>."));
        QTRY_COMPARE(QApplication::focusWidget(), f.terminal.applyButton());

        if (apply)
            QTest::keyClick(f.terminal.applyButton(), Qt::Key_Return);
        else
            QTest::mouseClick(f.terminal.discardButton(), Qt::LeftButton);
        QCOMPARE(applied, apply ? 1 : 0);
        QCOMPARE(discarded, apply ? 0 : 1);
        QVERIFY(!f.terminal.lineEditOffer()->isVisible());
        QVERIFY(!f.pending.offer());
        QCOMPARE(QApplication::focusWidget(), f.terminal.field());
    }

    // A style sheet set again polishes the control and its children anew, and lays the terminal out again: the
    // end of every enhance focuses the new version, which changes the header alone.
    void onlyANewFaceRestylesAButton() {
        Fixture f;
        QTRY_COMPARE(f.terminal.header()->text(), QStringLiteral("Editing Transcript"));
        test::EventCount micRestyles(*f.terminal.micButton(), QEvent::StyleChange);
        test::EventCount runRestyles(*f.terminal.runButton(), QEvent::StyleChange);
        TranscriptVersion version;
        version.id = QUuid::createUuid();
        version.title = QStringLiteral("Enhanced");
        version.body = QStringLiteral("Seen today, well.");
        f.session.appendVersion(version);
        f.session.setSelectedVersionId(version.id);
        QTRY_COMPARE(f.terminal.header()->text(), QStringLiteral("Editing Enhanced"));
        QCOMPARE(micRestyles.count() + runRestyles.count(), 0);
        // A new face does restyle its button.
        f.session.setIsCommandRecording(true);
        QTRY_VERIFY(f.terminal.micButton()->styleSheet().contains(QStringLiteral("rgba(255,0,0,217)")));
        QVERIFY(micRestyles.count() > 0);
    }
};

QTEST_MAIN(TestNoteCommandTerminal)
#include "TestNoteCommandTerminal.moc"
