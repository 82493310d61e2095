// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/ui/Popover.h"
#include "platform/ui/SegmentedControl.h"
#include "session/SessionStore.h"
#include "workspace/ui/RecipientChip.h"
#include "workspace/ui/WorkspaceView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace vantrel;

namespace {

// A recipient found in a document, with a new id on each call. The nullopt is the practice, which
// the editor shows as an empty field, and the longer text is what the proposal's tooltip quotes.
CorrespondenceRecipient jones() {
    return {QUuid::createUuid(),
            u"Dr John Jones"_s,
            CorrespondenceRecipient::Role::gp,
            std::nullopt,
            u"Dr John Jones, Harbour GP"_s,
            CorrespondenceRecipient::Source::document};
}

} // namespace

// Drives the recipient chip from both sides: the session is changed and the chip's widgets are
// read, or the widgets are used and the session is read. Each test starts with new settings and a
// new session from init(), and most put a chip over that session with shownChip(). The chip's
// callback adds to m_confirmations, which separates confirming a recipient from merely editing or
// dismissing one. Checks follow each change without waiting, so chip and session must agree by the
// time the call returns. The last test puts the chip in a whole WorkspaceView to see what
// confirming starts there.
class TestRecipientChip : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    // Runs of the chip's confirm callback in the current test; init() sets it back to 0.
    int m_confirmations = 0;

    /// The chip in a shown window, as the workbench holds it.
    std::unique_ptr<QWidget> m_window;
    // The window owns the chip, so the returned pointer holds until cleanup() or another call
    // here. A test may fill the session before calling this, and the chip must then show that
    // state from the start.
    RecipientChip* shownChip() {
        m_window = std::make_unique<QWidget>();
        auto* chip = new RecipientChip(
            *m_session, [this] { ++m_confirmations; }, m_window.get());
        m_window->resize(480, 60);
        m_window->show();
        return chip;
    }

private Q_SLOTS:
    void initTestCase() {
        // Swaps the log's print sink for one that discards its text, once for the whole run.
        log::setPrintSinkForTesting([](const QString&) {});
    }

    // The random file name gives each test its own settings file in the shared folder, so no test
    // reads what an earlier one saved.
    void init() {
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_confirmations = 0;
    }
    // Destroys the window and the chip in it before the next init() replaces the session that the
    // chip refers to.
    void cleanup() { m_window.reset(); }

    void followsTheSession() {
        RecipientChip* chip = shownChip();
        QVERIFY(!chip->isVisible());
        m_session->setIsDetectingRecipient(true);
        QVERIFY(chip->isVisible());
        QVERIFY(chip->detectingCapsule()->isVisible());

        m_session->setRecipient(jones());
        m_session->setRecipientStatus(RecipientStatus::proposed);
        // Detection outranks the proposal: with a recipient already proposed, the capsule stays
        // until the detecting flag is cleared.
        QVERIFY(chip->detectingCapsule()->isVisible());
        m_session->setIsDetectingRecipient(false);
        QVERIFY(chip->proposalChip()->isVisible());
        QCOMPARE(chip->confirmButton()->text(), u"Dr John Jones (GP)"_s);
        QCOMPARE(chip->confirmButton()->toolTip(), u"\u201CDr John Jones, Harbour GP\u201D"_s);
        QCOMPARE(chip->proposalDismissButton()->toolTip(), u"Not a reply \u2014 dismiss"_s);

        chip->confirmButton()->click();
        // One click both moves the session to confirmed and runs the callback once.
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::confirmed);
        QCOMPARE(m_confirmations, 1);
        QVERIFY(chip->confirmedChip()->isVisible());
        QVERIFY(chip->toLine()->text().contains(u"Dr John Jones (GP)"_s));
        QVERIFY(!chip->patientLine()->isVisible());
        // The patient line appears only when the session gets a patient, and then updates a chip
        // that is already confirmed.
        m_session->setPatient(PatientIdentity{u"Mary Jones"_s, {}, {}, {}});
        QVERIFY(chip->patientLine()->isVisible());
        QCOMPARE(chip->patientLine()->text(), u"RE: Mary Jones"_s);

        chip->confirmedDismissButton()->click();
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::dismissed);
        QVERIFY(!chip->isVisible());
        QCOMPARE(m_confirmations, 1);
        // Dismissing changes only the status. The recipient stays in the session, and the confirm
        // callback is not run again.
        QVERIFY(m_session->recipient());
    }

    void editorWritesTheSessionAsTyped() {
        m_session->setRecipient(jones());
        m_session->setRecipientStatus(RecipientStatus::proposed);
        m_session->setCcList({u"Dr A"_s});
        RecipientChip* chip = shownChip();
        chip->proposalEditButton()->click();
        QVERIFY(chip->isEditing());
        QCOMPARE(chip->recipientNameField()->text(), u"Dr John Jones"_s);
        QCOMPARE(chip->roleControl()->currentIndex(), 0);
        // A practice that is not set appears as empty text.
        QCOMPARE(chip->practiceField()->text(), QString());
        QCOMPARE(chip->ccField()->toPlainText(), u"Dr A"_s);

        chip->recipientNameField()->selectAll();
        // The selected name is replaced by two spaces. The session takes them untrimmed, but a
        // name of blanks alone disables the button that would confirm it.
        QTest::keyClicks(chip->recipientNameField(), u"  "_s);
        QCOMPARE(m_session->recipient()->name, u"  "_s);
        QVERIFY(!chip->useRecipientButton()->isEnabled());
        // These keys land after the two spaces already typed, hence the expected name with its
        // leading blanks.
        QTest::keyClicks(chip->recipientNameField(), u"Dr Lee"_s);
        QCOMPARE(m_session->recipient()->name, u"  Dr Lee"_s);
        QVERIFY(chip->useRecipientButton()->isEnabled());

        // Segments follow the order of the roles: index 0 was the GP above, and the second button
        // is the specialist.
        QTest::mouseClick(chip->roleControl()->findChildren<QPushButton*>().at(1), Qt::LeftButton);
        QCOMPARE(m_session->recipient()->role, CorrespondenceRecipient::Role::specialist);
        QTest::keyClicks(chip->practiceField(), u"Harbour"_s);
        QCOMPARE(m_session->recipient()->practice, u"Harbour"_s);
        QTest::keyClicks(chip->patientNameField(), u"Mary"_s);
        QTest::keyClicks(chip->patientDobField(), u"17/02/1971"_s);
        // The session had no patient before, so typing in the fields creates one. The date of
        // birth is kept as the text typed.
        QCOMPARE(*m_session->patient(), (PatientIdentity{u"Mary"_s, u"17/02/1971"_s, {}, {}}));
        // The cursor has to be after "Dr A" for Return to open a second line. Each line of the
        // field is one entry, so "Dr A" and "Dr B" become a list of two.
        chip->ccField()->moveCursor(QTextCursor::End);
        QTest::keyClick(chip->ccField(), Qt::Key_Return);
        QTest::keyClicks(chip->ccField(), u"Dr B"_s);
        QCOMPARE(m_session->ccList(), (QStringList{u"Dr A"_s, u"Dr B"_s}));
        // Nothing typed so far has confirmed the recipient; that takes the button below.
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::proposed);

        chip->useRecipientButton()->click();
        QVERIFY(!chip->isEditing());
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::confirmed);
        QCOMPARE(m_confirmations, 1);
        // The editor of a confirmed chip writes the letter anew.
        chip->confirmedEditButton()->click();
        QVERIFY(chip->isEditing());
        chip->useRecipientButton()->click();
        // The recipient was already confirmed, yet using it again runs the callback a second time,
        // from 1 to 2.
        QCOMPARE(m_confirmations, 2);
    }

    // Closing the editor is neither a cancel nor a confirmation: the typed practice is already in
    // the session and stays there, while the callback is not run.
    void closingTheEditorKeepsWhatWasTyped() {
        m_session->setRecipient(jones());
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        RecipientChip* chip = shownChip();
        chip->confirmedEditButton()->click();
        QTest::keyClicks(chip->practiceField(), u"X"_s);
        chip->editor()->close();
        QVERIFY(!chip->isEditing());
        QCOMPARE(m_session->recipient()->practice, u"X"_s);
        QCOMPARE(m_confirmations, 0);
    }

    // A blank name is accepted while typing but must not outlast the editor. On closing, the name
    // from before the edit returns to the session and to the chip's line, and the status remains
    // confirmed.
    void closingTheEditorOnABlankNameKeepsThePreviousName() {
        m_session->setRecipient(jones());
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        RecipientChip* chip = shownChip();
        chip->confirmedEditButton()->click();
        chip->recipientNameField()->selectAll();
        QTest::keyClicks(chip->recipientNameField(), u" "_s);
        chip->editor()->close();

        QCOMPARE(m_session->recipient()->name, u"Dr John Jones"_s);
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::confirmed);
        QVERIFY(chip->toLine()->text().contains(u"Dr John Jones"_s));
        // Opening the editor again shows that its field is filled from the restored name and not
        // from the blank left in it.
        chip->confirmedEditButton()->click();
        QCOMPARE(chip->recipientNameField()->text(), u"Dr John Jones"_s);
    }

    // The second column is how many enhance runs confirming should start. A transcript of only
    // spaces and a line break counts as nothing dictated, so its row expects 0.
    void confirmingRewritesTheNoteAsALetter_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<int>("enhances");
        QTest::newRow("dictated") << u"Seen today for palpitations."_s << 1;
        QTest::newRow("nothing dictated") << u" \n "_s << 0;
    }
    // Uses the chip inside a real WorkspaceView, where the view decides what follows a
    // confirmation. The recipient is confirmed in both rows; only the start of the enhance depends
    // on the transcript.
    void confirmingRewritesTheNoteAsALetter() {
        QFETCH(QString, transcript);
        QFETCH(int, enhances);
        int started = 0;
        WorkspaceView::Commands commands;
        commands.startEnhance = [&started] { ++started; };
        WorkspaceView view(*m_session, *m_settings, commands);
        m_session->setTranscriptText(transcript);
        m_session->setRecipient(jones());
        m_session->setRecipientStatus(RecipientStatus::proposed);
        view.recipientChip()->confirmButton()->click();
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::confirmed);
        QCOMPARE(started, enhances);
    }
};

QTEST_MAIN(TestRecipientChip)
#include "TestRecipientChip.moc"
