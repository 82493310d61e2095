// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/NoteStatusLine.h"
#include "workspace/ui/VersionBar.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Each call makes a new id, so two versions with the same title and body are still different
// versions. The tests therefore keep the ones they compare in members.
TranscriptVersion version(const QString& title, const QString& body) {
    return {QUuid::createUuid(), title, body, std::nullopt, QDateTime::currentDateTimeUtc(), std::nullopt};
}

} // namespace

/// Deleting a version from the chips above the note: never by a slip of the keyboard, and undoable until the note
/// changes.
class TestVersionDeletion : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Each of these three is built on the ones before it. Being destroyed in reverse order, the
    // panel goes before the session and the session before the settings.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<NotePanel> m_panel;
    // Made once for the whole run, as Qt Test uses one object for all its slots; the ids stay the
    // same while init() builds a new session around them. Tests that edit a version work on a
    // copy.
    TranscriptVersion m_enhanced = version(QStringLiteral("Enhanced"), QStringLiteral("Plain sentence."));
    TranscriptVersion m_letter = version(QStringLiteral("Letter"), QStringLiteral("Dear Dr Lee"));
    TranscriptVersion m_soap = version(QStringLiteral("SOAP"), QStringLiteral("S: cough"));

    VersionBar* bar() const { return m_panel->versionBar(); }
    NoteStatusLine* status() const { return m_panel->statusLine(); }

    /// Focuses `versionId`'s chip from the keyboard's side, as Tab would.
    bool focusChip(const std::optional<QUuid>& versionId) {
        bar()->chip(versionId)->setFocus(Qt::TabFocusReason);
        // False when the focus did not arrive, so a test stops there instead of sending its keys
        // to another widget.
        return QApplication::focusWidget() == bar()->chip(versionId);
    }

private Q_SLOTS:
    void init() {
        // A new file name for each test keeps settings saved by one from being read by the next.
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_session->setTranscriptText(QStringLiteral("Patient seen today."));
        m_session->setVersions({m_enhanced, m_letter, m_soap});
        // The letter is the middle of the three, so an undo that put it back at either end would
        // be noticed.
        m_session->setSelectedVersionId(m_letter.id);
        m_panel = std::make_unique<NotePanel>(*m_session, *m_settings, nullptr);
        m_panel->resize(700, 500);
        m_panel->show();
        QApplication::setActiveWindow(m_panel.get());
        // QApplication::focusWidget() is null without an active window, so the focus checks have
        // to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    }
    // The panel refers to the session and the settings, so it has to go before the next init()
    // replaces them.
    void cleanup() { m_panel.reset(); }

    void tabFromAChipNeverLandsOnARemoveButton() {
        for (const TranscriptVersion& shown : {m_enhanced, m_letter, m_soap}) {
            QVERIFY(focusChip(shown.id));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            // First make sure that Tab moved at all; otherwise the check for the remove button
            // would pass with the focus still on the chip.
            QVERIFY2(focused != bar()->chip(shown.id), qPrintable(shown.title));
            QVERIFY2(focused->objectName() != QLatin1String("removeVersion"), qPrintable(shown.title));
        }
    }

    void deleteOnAFocusedChipOffersTheUndoToTheKeyboard() {
        QVERIFY(focusChip(m_letter.id));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(m_session->versions(), (QList<TranscriptVersion>{m_enhanced, m_soap}));
        // The deleted version was the selected one, so no selection remains instead of a neighbour
        // being chosen.
        QCOMPARE(m_session->selectedVersionId(), std::nullopt);
        QVERIFY(status()->isVisible());
        QCOMPARE(status()->textLabel()->text(), QStringLiteral("Deleted \u201CLetter\u201D."));
        // The focused chip is gone, so the focus must pass to the Undo, where the next key can
        // reach it.
        QCOMPARE(QApplication::focusWidget(), status()->stepButton());
        // The keyboard sees where it is: the focused Undo is drawn otherwise than without the focus.
        const QImage focused = status()->stepButton()->grab().toImage();
        status()->stepButton()->clearFocus();
        QVERIFY2(status()->stepButton()->grab().toImage() != focused, "the Undo has the focus without a ring");
        // The comparison took the focus away; it has to return before Space, which is sent to
        // whichever widget has it.
        status()->stepButton()->setFocus();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // The undo restores the place in the list as well as the version, and the line below
        // checks that it is selected again.
        QCOMPARE(m_session->versions(), (QList<TranscriptVersion>{m_enhanced, m_letter, m_soap}));
        QCOMPARE(m_session->selectedVersionId(), std::optional(m_letter.id));
    }

    void theUndoLastsUntilTheNoteChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("transcript typed into") << QStringLiteral("transcript");
        QTest::newRow("a version edited") << QStringLiteral("version edited");
        QTest::newRow("a version added") << QStringLiteral("version added");
    }
    void theUndoLastsUntilTheNoteChanges() {
        QFETCH(QString, change);
        // A brief line would go after 20 ms: once a probe raised after the deletion has gone, so would the offer.
        status()->setShownMs(20);
        bar()->removeButton(m_letter.id)->click();
        // The probe is raised after the deletion and has the same 20 ms. When it has hidden
        // itself, a deletion line with a time limit would be due to go too, so no fixed wait is
        // needed.
        NoteStatusLine probe(m_panel.get(), 20);
        probe.say(QStringLiteral("probe"));
        QTRY_VERIFY(probe.isHidden());
        QVERIFY(status()->isVisible());
        QVERIFY(status()->stepButton()->isVisible());

        // The deletion itself, the selection and a refresh change nothing of the note.
        m_session->setSelectedVersionId(m_soap.id);
        QCoreApplication::processEvents();
        QVERIFY(status()->isVisible());

        if (change == u"transcript") {
            m_session->setTranscriptText(QStringLiteral("Patient seen today. Plan"));
        } else if (change == u"version edited") {
            // The copy keeps its id, so this is the same version with a changed body. The letter
            // stays out of the list in this case and the next, as the deletion still holds.
            TranscriptVersion edited = m_soap;
            edited.body += QStringLiteral(" for a week");
            m_session->setVersions({m_enhanced, edited});
        } else {
            m_session->setVersions({m_enhanced, m_soap, version(QStringLiteral("Referral"), QStringLiteral("Dear"))});
        }
        // No turn of the event loop comes between the change and this check: the offer has to be
        // withdrawn at once.
        QVERIFY(status()->isHidden());
        const QList<TranscriptVersion> versionsNow = m_session->versions();
        // click() works on a hidden button too. An offer that was merely hidden would put the
        // letter back here and overwrite the newer change.
        status()->stepButton()->click();
        QCOMPARE(m_session->versions(), versionsNow);
    }
};

QTEST_MAIN(TestVersionDeletion)
#include "TestVersionDeletion.moc"
