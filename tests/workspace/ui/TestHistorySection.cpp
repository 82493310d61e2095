// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/ui/AccessibleTree.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryStoreChecks.h"
#include "store/ui/HistoryRow.h"
#include "support/DesktopPalette.h"
#include "support/HistoryKeyFixture.h"
#include "support/UnnamedControls.h"
#include "workspace/ui/HistoryListView.h"
#include "workspace/ui/HistorySection.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/NoteStatusLine.h"
#include "workspace/ui/SavingPausedBanner.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vantrel;

// Drives the History page, alone or inside a whole WorkspaceView, over a real store and session.
// Text set on the session is filed through persistToHistory() or the view's save action, the
// store's change reaches the page as rows and cards, and a restore carries a record back into the
// session. Each test gets a fresh key, settings, store and session from init(), with the store
// already loaded. Much of the page follows through the event loop, so checks that depend on it
// retry until they hold.
class TestHistorySection : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;
    // Both the store and the session are built over these settings, so they must be destroyed
    // before them.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DictationHistoryStore> m_history;
    std::unique_ptr<SessionStore> m_session;

    // The text of the newest debug event; the empty check is needed because last() may not be
    // called on an empty list.
    QString lastMessage() const {
        return m_session->debugEvents().isEmpty() ? QString() : m_session->debugEvents().last().message;
    }

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
        AccessibleTree::install(); // the tree a screen reader reads, as the application has it
    }

    // Loading finishes in the background, so the wait keeps a test from filing records into a
    // store that is still reading.
    void init() {
        m_key = std::make_unique<test::HistoryKeyFixture>();
        m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
        m_history = std::make_unique<DictationHistoryStore>(m_key->crypto(), *m_settings);
        m_history->load();
        QVERIFY(QTest::qWaitFor([this] { return !m_history->isLoading(); }));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_session->setHistoryTarget(m_history.get());
    }
    // Tears down in the reverse order of init(): the session points at the store, and the store
    // uses the settings and the key fixture's crypto.
    void cleanup() {
        m_session.reset();
        m_history.reset();
        m_settings.reset();
        m_key.reset();
    }

    void restoreAndDeleteARow() {
        bool confirmAnswer = false;
        WorkspaceView::Commands commands;
        // The answer is captured by reference, so the same view can be declined first and accepted
        // later by flipping confirmAnswer.
        commands.confirm = [&](const Confirmation&, std::function<void()> proceed) {
            if (confirmAnswer)
                proceed();
        };
        WorkspaceView view(*m_session, *m_settings, commands, m_history.get());
        view.show();
        HistorySection* section = view.historySection();
        QCOMPARE(section->headerHint()->text(),
                 QStringLiteral("Save the current dictation from the Workbench with its Save button."));
        // The Workbench is the page in front here, so isVisible() would be false anyway;
        // isVisibleTo(section) asks only whether the label is hidden within its own page.
        QVERIFY(section->emptyState()->isVisibleTo(section));
        QCOMPARE(view.sectionButton(1)->text(), QStringLiteral("History"));

        m_session->setTranscriptText(QStringLiteral("Saved consultation text"));
        QVERIFY(m_session->persistToHistory());
        const QUuid id = m_history->header(0).id;
        QCOMPARE(section->headerHint()->text(), QStringLiteral("1 saved"));
        QCOMPARE(section->rowCount(), 1);
        QVERIFY(!section->emptyState()->isVisibleTo(section));
        QCOMPARE(view.sectionButton(1)->text(), QStringLiteral("History  (1)"));

        // Emptying the session first means that the text found after the restore can only have
        // come from the record.
        m_session->resetSession();
        view.sectionButton(1)->click();
        QCOMPARE(view.selectedSection(), 1);
        section->restore(id);
        QCOMPARE(view.selectedSection(), 0);
        QCOMPARE(m_session->transcriptText(), QStringLiteral("Saved consultation text"));

        // From the keyboard: Enter on the focused row restores it, as its Restore button does.
        m_session->resetSession();
        view.sectionButton(1)->click();
        auto* list = section->findChild<HistoryListView*>();
        QVERIFY(list);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0)); // the row the keyboard is on
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(view.selectedSection(), 0);
        QCOMPARE(m_session->transcriptText(), QStringLiteral("Saved consultation text"));

        section->remove(id); // declined: the record stays
        QCOMPARE(m_history->size(), 1);
        confirmAnswer = true;
        section->remove(id);
        QCOMPARE(m_history->size(), 0);
        // Deleting the record must not touch the note it was restored into, which is still on
        // screen.
        QCOMPARE(m_session->transcriptText(), QStringLiteral("Saved consultation text"));
        QTRY_COMPARE(section->rowCount(), 0);
        QVERIFY(section->emptyState()->isVisibleTo(section));
    }

    // Restoring replaces the note on screen, so an unsaved one has to be filed first. The store
    // goes from one record to two, with the rescued note at index 0, in front of the one being
    // opened.
    void enterOnARowSavesTheNoteOnScreenFirst() {
        WorkspaceView view(*m_session, *m_settings, WorkspaceView::Commands(), m_history.get());
        view.show();
        m_session->setTranscriptText(QStringLiteral("Earlier consultation"));
        const QUuid earlier = m_session->persistToHistory()->id;
        m_session->resetSession();
        m_session->setTranscriptText(QStringLiteral("Typed and never saved"));

        view.sectionButton(1)->click();
        auto* list = view.historySection()->findChild<HistoryListView*>();
        list->setFocus();
        // Only the earlier note is filed at this point, so row 0 is that note and not the one
        // typed after it.
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);

        QCOMPARE(m_session->transcriptText(), QStringLiteral("Earlier consultation"));
        QCOMPARE(m_session->activeHistoryId(), std::optional<QUuid>(earlier));
        QCOMPARE(m_history->size(), 2);
        QCOMPARE(m_history->item(0).value().transcriptText, QStringLiteral("Typed and never saved"));
    }

    void theKeyboardSeesWhereItIsAndLandsInTheRestoredNote() {
        WorkspaceView view(*m_session, *m_settings, WorkspaceView::Commands(), m_history.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Measured, so the row has its diagnostics button as well.
        m_history->upsert({QUuid::createUuid(),
                           QStringLiteral("Earlier consultation"),
                           QStringLiteral("Earlier consultation"),
                           {},
                           now,
                           now,
                           SessionMetrics{},
                           std::nullopt,
                           std::nullopt});
        view.sectionButton(1)->click();
        QTRY_COMPARE(view.historySection()->rowCount(), 1);
        auto* list = view.historySection()->findChild<HistoryListView*>();
        // The row count can be right before the row's card exists, and the buttons looked up below
        // belong to the card.
        QTRY_VERIFY(!list->findChildren<QToolButton*>().isEmpty());

        // Each of the row's icon buttons looks otherwise while it has the keyboard.
        for (const char* name : {"disclosure", "diagnosticsButton", "deleteButton"}) {
            auto* button = list->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY2(button, name);
            // Each round moves the focus back to the list first; without this the "unfocused"
            // picture would rest on wherever the previous round left the keyboard.
            list->setFocus();
            QTRY_VERIFY(!button->hasFocus());
            const QImage unfocused = button->grab().toImage();
            // The reason matters: Qt marks a window as keyboard driven on Tab focus, and some
            // styles draw their focus frame only then.
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
            QVERIFY2(button->grab().toImage() != unfocused, name);
        }

        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(view.selectedSection(), 0);
        // Showing the Workbench is not enough: the keyboard must end up in the note's editor, so
        // that typing can go on without the mouse.
        QTRY_COMPARE(QApplication::focusWidget(), view.notePanel()->currentEditor());
    }

    void anEmptyPageLeavesTheKeyboardOnANamedControl() {
        WorkspaceView view(*m_session, *m_settings, WorkspaceView::Commands(), m_history.get());
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.sectionButton(1)->click();
        QCOMPARE(view.selectedSection(), 1);
        QCOMPARE(view.historySection()->rowCount(), 0);
        QVERIFY(view.isAncestorOf(QApplication::focusWidget()));
        // No row to take the keyboard: it goes where a screen reader can say what it is, here and along Tab.
        const test::FocusAlongTab walked = test::focusAlongTab(&view);
        QVERIFY(walked.stops > 0);
        QVERIFY2(walked.unnamed.isEmpty(), qPrintable(walked.unnamed.join(u',')));
    }

    void restoreButtonStaysReadableOnADarkDesktop() {
        // The palette belongs to the whole application, so it is put back however the test ends,
        // including an early return from a failed QVERIFY. The old palette is copied into the
        // guard before the dark one is set, and the inner block destroys the view before the guard
        // runs.
        const auto restoreDesktop =
            qScopeGuard([desktop = QApplication::palette()] { QApplication::setPalette(desktop); });
        QApplication::setPalette(test::darkDesktopPalette());
        {
            WorkspaceView view(*m_session, *m_settings, {}, m_history.get());
            view.resize(900, 600);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            m_session->setTranscriptText(QStringLiteral("Saved consultation text"));
            QVERIFY(m_session->persistToHistory());
            view.sectionButton(1)->click();
            QTRY_COMPARE(view.historySection()->list()->cards().size(), 1);
            auto* restore = view.historySection()->list()->cards().first()->findChild<QPushButton*>(
                QStringLiteral("restoreButton"));
            QVERIFY(restore);
            QTRY_VERIFY(restore->isVisible());
            // The card is light whatever the desktop: its button is light too, under dark text.
            const QImage button = restore->grab().toImage();
            int light = 0;
            int dark = 0;
            for (int y = 0; y < button.height(); ++y)
                for (int x = 0; x < button.width(); ++x) {
                    const int lightness = button.pixelColor(x, y).lightness();
                    // Each comparison adds 0 or 1. Lightness runs from 0 to 255, so white counts
                    // as light, black as dark, and a mid grey of 150 as neither, which keeps the
                    // blended edges of the letters out of both counts.
                    light += lightness > 180;
                    dark += lightness < 110;
                }
            const int area = button.width() * button.height();
            // More than half the pixels must be light: a button of 80 by 30 has 2400, so at least
            // 1201. The caption covers little of the area, so a small fixed number of dark pixels
            // is enough for it.
            QVERIFY2(light > area / 2, qPrintable(QStringLiteral("%1 of %2 pixels light").arg(light).arg(area)));
            QVERIFY2(dark > 20, "the Restore caption is not dark");
        }
    }

    void aFailedSaveIsLoggedAndShownAsWhatItIs() {
        WorkspaceView view(*m_session, *m_settings, {}, m_history.get());
        HistorySection* section = view.historySection();
        m_session->setTranscriptText(QStringLiteral("First consultation"));
        view.actions().saveToHistory(); // the save reports once the writer has run
        QTRY_COMPARE(lastMessage(), QStringLiteral("Saved to history: First consultation"));
        QLabel* status = view.notePanel()->statusLine()->textLabel();
        QCOMPARE(status->text(), WorkspaceActions::savedMessage());

        // Taking the key out of the keychain is what makes the next save fail. Its value is kept
        // so that it can be put back before Retry.
        const std::optional<QString> key = m_key->keychain().get(m_key->account());
        m_key->keychain().remove(m_key->account());
        m_session->setTranscriptText(QStringLiteral("Second consultation"));
        view.actions().saveToHistory();
        // Only the start is compared, as the reason for the failure follows it.
        QTRY_VERIFY2(lastMessage().startsWith(QStringLiteral("Save to history failed: ")), qPrintable(lastMessage()));
        QVERIFY(status->text().startsWith(QStringLiteral("Not saved: ")));
        QVERIFY(!section->failureBanner()->isHidden());
        QCOMPARE(section->bannerTitle()->text(), QStringLiteral("Your latest changes could not be saved"));

        // The Workbench's Retry writes it: the "Not saved" line goes with the failure.
        m_key->keychain().set(m_key->account(), *key);
        auto* paused = view.findChild<SavingPausedBanner*>();
        QVERIFY(paused && !paused->isHidden() && !paused->retryButton()->isHidden());
        paused->retryButton()->click();
        // No second save has been asked for yet, so the status can change only through the Retry.
        QTRY_COMPARE(status->text(), WorkspaceActions::savedMessage());
        QVERIFY(section->failureBanner()->isHidden());
        view.actions().saveToHistory();
        QTRY_COMPARE(lastMessage(), QStringLiteral("Saved to history: Second consultation"));
        QVERIFY(section->failureBanner()->isHidden());
    }

    // While a task is running for the session, a restore must change neither the page nor the
    // note. The same call goes through once the task is finished.
    void aRefusedRestoreSaysWhyOnTheHistoryPage() {
        WorkspaceView view(*m_session, *m_settings, {}, m_history.get());
        HistorySection* section = view.historySection();
        m_session->setTranscriptText(QStringLiteral("Saved consultation text"));
        QVERIFY(m_session->persistToHistory());
        const QUuid id = m_history->header(0).id;
        QVERIFY(m_session->resetSession());
        m_session->setTranscriptText(QStringLiteral("The next patient, still being attributed"));
        const Task attribution = Task::start();
        // The unfinished task stands for work still going on over the current note, and it is what
        // makes the first restore below refuse.
        m_session->setTask(SessionStore::Workflow::diarization, attribution);
        view.sectionButton(1)->click();

        section->restore(id);
        QCOMPARE(view.selectedSection(), 1);
        QCOMPARE(section->headerHint()->text(),
                 QStringLiteral("Wait until the last recording is saved before opening a saved session"));
        QCOMPARE(m_session->transcriptText(), QStringLiteral("The next patient, still being attributed"));

        // Finishing the task through this handle is enough to lift the refusal; the session is not
        // given a new task or told to clear the old one.
        attribution.finish();
        section->restore(id);
        QCOMPARE(view.selectedSection(), 0);
        QCOMPARE(m_session->transcriptText(), QStringLiteral("Saved consultation text"));
    }

    void aSessionThatCannotBeReadIsNotRestored() {
        WorkspaceView view(*m_session, *m_settings, {}, m_history.get());
        HistorySection* section = view.historySection();
        DictationHistoryItem timed;
        timed.id = QUuid::createUuid();
        timed.title = QStringLiteral("Timed");
        timed.transcriptText = QStringLiteral("Saved consultation text");
        // The text is ordinary and only the metrics cannot be decoded, yet the restore must be
        // refused as a whole and leave the current note alone.
        const QUuid id = m_history->insert(test::withUndecodableMetrics(timed)).id;
        m_session->setTranscriptText(QStringLiteral("The next patient"));
        view.sectionButton(1)->click();

        section->restore(id);
        QCOMPARE(view.selectedSection(), 1);
        QCOMPARE(section->headerHint()->text(), QStringLiteral("The stored data could not be read."));
        QCOMPARE(m_session->transcriptText(), QStringLiteral("The next patient"));
    }

    void pageShowsTheRightRowsAfterInsertsDeletesAndARestore() {
        HistorySection section(*m_history, *m_session,
                               [](const Confirmation&, std::function<void()> proceed) { proceed(); });
        section.resize(700, 600);
        section.show();
        // Kept newest first, as the store orders its records: "Consultation 59" is at index 0 and
        // "Consultation 0" at index 59.
        QList<QUuid> ids;
        for (int i = 0; i < 60; ++i) {
            m_session->resetSession();
            m_session->setTranscriptText(QStringLiteral("Consultation %1").arg(i));
            ids.prepend(m_session->persistToHistory()->id);
        }
        QCOMPARE(section.rowCount(), 60);
        QTRY_VERIFY(cardsMatchTheTop(section));
        QVERIFY(section.list()->cards().size() < 20); // cards only for what is on screen

        // Both removals go by id while the list still has its original order, so they take
        // "Consultation 59" and "Consultation 57".
        section.remove(ids.at(0));
        section.remove(ids.at(2));
        // The higher index goes first; removing index 0 before it would shift the list and drop
        // "Consultation 56" in place of 57.
        ids.removeAt(2);
        ids.removeAt(0);
        QCOMPARE(section.rowCount(), 58);
        QTRY_VERIFY(cardsMatchTheTop(section));

        section.list()->scrollToBottom();
        // At the bottom the last card must lie over the last row, so the first card's row is the
        // row count less the number of cards: with 58 rows and 8 cards, row 50.
        QTRY_VERIFY(cardsMatch(section, ids.size() - int(section.list()->cards().size())));
        section.restore(ids.last()); // the oldest session, back in the workbench and filed again at the front
        QVERIFY(m_session->persistToHistory().has_value());
        QCOMPARE(m_history->header(0).id, ids.last());
        section.list()->scrollToTop();
        QTRY_VERIFY(cardsMatchTheTop(section));
        QCOMPARE(section.list()->cards().first()->session().item().value().transcriptText,
                 QStringLiteral("Consultation 0"));
    }

    // Cards are compared as pointers, so equality means the very same widgets were kept and not
    // merely rebuilt with the same content.
    void aSessionFiledAgainGetsANewCardAndTheOthersKeepTheirs() {
        HistorySection section(*m_history, *m_session, {});
        section.resize(700, 600);
        section.show();
        for (int i = 0; i < 5; ++i) {
            m_session->resetSession();
            m_session->setTranscriptText(QStringLiteral("Consultation %1").arg(i));
            QVERIFY(m_session->persistToHistory());
        }
        QTRY_VERIFY(cardsMatchTheTop(section));
        QList<HistoryRow*> before = section.list()->cards();
        QCOMPARE(before.size(), 5);

        // The session is still tied to the record it last filed, so saving again amends that
        // record and the row count stays at five.
        m_session->setTranscriptText(QStringLiteral("Consultation 4, amended")); // the front row, saved again
        QVERIFY(m_session->persistToHistory());
        QList<HistoryRow*> after = section.list()->cards();
        QCOMPARE(after.first()->session().item().value().transcriptText, QStringLiteral("Consultation 4, amended"));
        QCOMPARE(after.mid(1), before.mid(1));

        before = after;
        // The order is now 4 amended, 3, 2, 1, 0, so index 2 is "Consultation 2". Filing it again
        // moves it to the front, and the rest must be the old cards 0, 1, 3 and 4 in their old
        // order.
        DictationHistoryItem refiled = m_history->item(2).value(); // from the middle to the front
        refiled.transcriptText = QStringLiteral("Consultation 2, amended");
        m_history->upsert(refiled);
        QTRY_VERIFY(cardsMatchTheTop(section));
        after = section.list()->cards();
        QCOMPARE(after.first()->session().item().value().transcriptText, QStringLiteral("Consultation 2, amended"));
        QCOMPARE(after.mid(1), (QList<HistoryRow*>{before.at(0), before.at(1), before.at(3), before.at(4)}));
    }

    void pageSaysItIsOpeningUntilTheNotesArrive() {
        m_session->setTranscriptText(QStringLiteral("Saved consultation text"));
        QVERIFY(m_session->persistToHistory());
        // The second store reads what the first has written, so the pending save must be finished
        // before it loads.
        m_history->finishSaving();
        DictationHistoryStore reopened(m_key->crypto(), *m_settings);
        reopened.load();
        HistorySection section(reopened, *m_session, {});
        section.show();
        // Checked without waiting since load(), while the notes are still to come: the page must
        // say that it is opening, not that there is nothing saved.
        QVERIFY(section.openingState()->isVisible());
        QVERIFY(!section.emptyState()->isVisible());
        QTRY_COMPARE(section.rowCount(), 1);
        QVERIFY(!section.openingState()->isVisible());
        QTRY_COMPARE(section.list()->cards().size(), 1);
    }

private:
    /// Whether the cards show the store's items from `first` on, in order, without a gap, each over its row.
    bool cardsMatch(HistorySection& section, int first) const {
        const QList<HistoryRow*> cards = section.list()->cards();
        // No cards yet counts as a mismatch; otherwise the loop would run zero times and a
        // retrying caller would pass too early. A negative start arises when more cards than
        // expected rows are still alive, and it must not reach the store as an index.
        if (cards.isEmpty() || first < 0)
            return false;
        const QListView& list = *section.list();
        for (int i = 0; i < cards.size(); ++i) {
            // The store's own session, its texts not decoded for the card.
            if (first + i >= m_history->size() ||
                cards.at(i)->session().form().data() != m_history->session(first + i).form().data())
                return false;
            // The right session is not enough: a card left hidden, or still at the place of its
            // earlier row after a scroll or a delete, also fails.
            if (!cards.at(i)->isVisible() ||
                cards.at(i)->geometry() != list.visualRect(list.model()->index(first + i, 0)))
                return false; // shown over its own row
        }
        return true;
    }
    bool cardsMatchTheTop(HistorySection& section) const { return cardsMatch(section, 0); }
};

QTEST_MAIN(TestHistorySection)
#include "TestHistorySection.moc"
