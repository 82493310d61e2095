// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditStore.h"
#include "store/DictationHistoryStore.h"
#include "store/FileBytes.h"
#include "store/SealedBytes.h"
#include "store/SecretCache.h"
#include "support/HistoryKeyFixture.h"
#include "support/SmartEditFixture.h"
#include "support/TestEnvironment.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/ui/MainWindow.h"
#include "workspace/ui/SavingPausedBanner.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;

namespace {

// Stands in for the real updater with an answer the test flips by hand. Setting canCheck tells no
// one: a test has to emit canCheckForUpdatesChanged itself afterwards, or the window has no signal
// to react to.
class SwitchableUpdater final : public SoftwareUpdater {
public:
    bool canCheck = false;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override {}
};

// Records saves by appending on each upsert and never matches an item to an earlier one. The size
// of the list is therefore the number of saves, and a repeated save of the same session would show
// up as a second entry.
class SavedItems final : public HistorySnapshotTarget {
public:
    QList<DictationHistoryItem> items;
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        items.append(item);
        return item;
    }
};

} // namespace

// Runs the real main window over real settings and a real session, and checks what the clinician
// would see: titles, menus, the paused-saving banner, and whether close() is accepted or refused.
// Each test names its own settings file in the shared temporary directory, so a value written by
// one can't reach another. The window is declared after the stores it is given and so is destroyed
// before them. History and SmartEdit files load in the background, so those tests wait for the
// store to settle before they look at the window.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void titleAndMinimumSize() {
        Settings settings(m_dir.filePath(QStringLiteral("a.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        // The window lives on the stack, so Qt must not delete it when it closes. The other tests
        // turn the attribute off for the same reason: their windows are owned by a scope or a
        // unique_ptr, and several are used again after close().
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vantrel"));
        window.show();
        // Asks for less than the minimum on both sides, 300 by 200 against 720 by 480, so the
        // checks below pass only if the window holds its own floor.
        window.resize(300, 200);
        QVERIFY(window.width() >= 720);
        QVERIFY(window.height() >= 480);
    }

    // The test never sets the focus itself. The keys go to whichever control has it once the
    // window is active, so the text reaches the session only if the window puts the keyboard in
    // the note at start.
    void typingRightAfterStartReachesTheNote() {
        Settings settings(m_dir.filePath(QStringLiteral("focus.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // activation has to come before the focus is read.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused, "no control has the focus");
        QTest::keyClicks(focused, QStringLiteral("BP 120/80"));
        QTRY_COMPARE(session.transcriptText(), QStringLiteral("BP 120/80"));
    }

    // Two windows follow one another over the same session. The first close has to save the note,
    // and the second has to see that the session is unchanged and save nothing.
    void closingTheWindowSavesATypedNoteOnce() {
        Settings settings(m_dir.filePath(QStringLiteral("d.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        SavedItems history;
        session.setHistoryTarget(&history);
        session.setTranscriptText(QStringLiteral("Typed while the patient was in the room"));
        {
            // The inner scope destroys the first window before the second is built, so what is
            // remembered about the earlier save has to live outside the window.
            MainWindow window(settings, updater, session);
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.show();
            QVERIFY(window.close());
            QCOMPARE(history.items.size(), 1);
            QCOMPARE(history.items.first().transcriptText, QStringLiteral("Typed while the patient was in the room"));
        }
        MainWindow again(settings, updater, session);
        again.setAttribute(Qt::WA_DeleteOnClose, false);
        again.show();
        QVERIFY(again.close());
        QCOMPARE(history.items.size(), 1); // nothing changed since
    }

    // Follows one note through a pause: the history can't be opened, closing is refused with a
    // question, the clinician keeps the window, and a retry with the key back writes the note so
    // that the next close goes through without asking.
    void pausedSavingShowsOnTheWorkbenchAndQuittingAsksFirst() {
        test::HistoryKeyFixture key;
        const QString file = key.path(HistoryCrypto::historyFileName);
        // An empty but properly sealed history, written while the key still exists. The load then
        // fails for want of the key and not because of a damaged file.
        test::writeBytes(file, test::sealed(key.crypto(), "[]").value());
        key.keychain().remove(key.account()); // the file is there, its key is not: saving pauses
        Settings settings(m_dir.filePath(QStringLiteral("p.conf")));
        DictationHistoryStore history(key.crypto(), settings);
        history.load();
        // load() finishes in the background, and loadFailure() says something useful only after
        // that. The 30 seconds are an upper limit; the wait ends as soon as the condition holds.
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading(); }, 30000));
        QVERIFY(history.loadFailure());
        UpdaterViewModel updater;
        SessionStore session(settings);
        session.setHistoryTarget(&history);

        auto window = std::make_unique<MainWindow>(settings, updater, session, WorkspaceView::Commands{}, &history);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        auto* banner = window->findChild<SavingPausedBanner*>();
        QVERIFY(banner);
        QVERIFY(banner->isVisible());
        // The banner has to carry the store's own reason, not just a general message, so its text
        // is compared with what loadFailure() returns.
        QVERIFY(banner->reason()->text().contains(*history.loadFailure()));
        QVERIFY(banner->retryButton()->isVisible());

        session.setTranscriptText(QStringLiteral("Typed while saving is paused"));
        QVERIFY(!window->close());                                             // saves the note into memory, then asks
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading(); }, 30000)); // the save's own retry
        // The question doesn't block: close() has already returned false while the box stays open
        // as a child of the window. That is why the test can find it by object name and press its
        // buttons from here.
        auto* box = window->findChild<QMessageBox*>(QStringLiteral("unsavedSessionsBox"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        // The note is counted although the file could not be opened, so it is held in memory and
        // would be lost by quitting now.
        QCOMPARE(history.size(), 1);
        QPushButton* keep = nullptr;
        QPushButton* quit = nullptr;
        // The buttons are told apart by their labels, so rewording one in the window makes the
        // check below fail instead of pressing the wrong button.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Keep the Window"))
                keep = qobject_cast<QPushButton*>(button);
            if (button->text() == QStringLiteral("Quit Anyway"))
                quit = qobject_cast<QPushButton*>(button);
        }
        QVERIFY(keep && quit);
        keep->click();
        QVERIFY(window->isVisible());

        // Retry once the key is back: the note reaches the disk and the banner goes.
        key.storeUserKey(QByteArray(32, 'k'));
        // Sealed again after the key is stored, so the file and the key that the retry finds
        // belong together.
        test::writeBytes(file, test::sealed(key.crypto(), "[]").value());
        banner->retryButton()->click();
        // Retry loads first and saves afterwards. Waiting for the load alone could end between the
        // two, while the note is still unsaved and the checks below would fail.
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading() && !history.isSaving(); }, 30000));
        QCOMPARE(history.loadFailure(), std::nullopt);
        QVERIFY(!history.holdsUnsavedChanges());
        QVERIFY(!banner->isVisible());
        QVERIFY(window->close()); // nothing left to lose: no question
        history.finishSaving();
    }

    // The keyring did not answer at the start (its unlock prompt cancelled or ignored): the Workbench waits for it
    // without asking again by itself, and its Try Again opens the history and saves what was typed meanwhile.
    void aKeyringThatDidNotAnswerWaitsForTryAgain() {
        test::HistoryKeyFixture key;
        const QString file = key.path(HistoryCrypto::historyFileName);
        test::writeBytes(file, test::sealed(key.crypto(), "[]").value());
        // Puts the refusal into the shared secret cache before load(), so the store meets an
        // unanswered keyring without a real prompt appearing during the test.
        SecretCache::instance().storeDeclined(key.keychain().service(), key.account(),
                                              SecretCache::Declined::unanswered);
        Settings settings(m_dir.filePath(QStringLiteral("k.conf")));
        DictationHistoryStore history(key.crypto(), settings);
        history.load();
        // Both conditions are needed: the store must have settled into waiting for the key, not
        // merely be idle before or after some other outcome.
        QVERIFY(QTest::qWaitFor([&] { return history.isWaitingForKey() && !history.isLoading(); }, 30000));
        UpdaterViewModel updater;
        SessionStore session(settings);
        session.setHistoryTarget(&history);
        auto window = std::make_unique<MainWindow>(settings, updater, session, WorkspaceView::Commands{}, &history);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        auto* banner = window->findChild<SavingPausedBanner*>();
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->title()->text(), QStringLiteral("Waiting for your keyring"));
        QCOMPARE(banner->retryButton()->text(), QStringLiteral("Try Again"));
        QVERIFY(banner->retryButton()->isVisible());

        session.setTranscriptText(QStringLiteral("Typed while the keyring waits"));
        session.persistToHistory();
        // Something that must not happen can't be polled for. The fixed pause gives a wrongly
        // started retry time to show itself before the state is checked.
        QTest::qWait(200);
        QVERIFY(history.isWaitingForKey()); // the save waits: nothing asked, nothing written over the file
        QVERIFY(history.holdsUnsavedChanges());

        banner->retryButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading() && !history.isSaving(); }, 30000));
        QVERIFY(!history.isWaitingForKey());
        QVERIFY(!history.holdsUnsavedChanges());
        QCOMPARE(history.size(), 1);
        QVERIFY(!banner->isVisible());
        history.finishSaving();
    }

    // Two stores share one history file, as two windows would. The one that comes second can read
    // the history but may not save it, until the first is gone and Try Again is pressed.
    void aHistoryAnotherWindowSavesShowsAsPausedUntilThatWindowCloses() {
        test::HistoryKeyFixture key;
        test::writeBytes(key.path(HistoryCrypto::historyFileName), test::sealed(key.crypto(), "[]").value());
        Settings settings(m_dir.filePath(QStringLiteral("r.conf")));
        auto other = std::make_unique<DictationHistoryStore>(key.crypto(), settings); // the other window's
        // The order matters: this store loads first and so holds the history for saving, which
        // leaves the one under test as the second comer.
        other->load();
        DictationHistoryStore history(key.crypto(), settings);
        history.load();
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading() && !other->isLoading(); }, 30000));
        // Reading worked, so there is no load failure. The pause comes from readOnlyNotice()
        // instead, and the banner has to show for that case too.
        QCOMPARE(history.loadFailure(), std::nullopt);
        UpdaterViewModel updater;
        SessionStore session(settings);
        session.setHistoryTarget(&history);

        MainWindow window(settings, updater, session, WorkspaceView::Commands{}, &history);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        auto* banner = window.findChild<SavingPausedBanner*>();
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->title()->text(), QStringLiteral("Saving is paused in this window"));
        QVERIFY2(banner->reason()->text().startsWith(
                     QStringLiteral("The history is open in another Vantrel window; saving here is paused.")),
                 qPrintable(banner->reason()->text()));

        // Destroying the store is what gives up its hold on the history. The banner doesn't have
        // to notice this by itself; the click on retry below is what picks it up.
        other.reset(); // that window closes
        banner->retryButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading() && !history.isSaving(); }, 30000));
        QCOMPARE(history.readOnlyNotice(), std::nullopt);
        QVERIFY(!banner->isVisible());
        QVERIFY(window.close());
    }

    // The same promise as for the history, with the SmartEdit store as the one that can't save.
    // The window gets that store through the commands and no history at all, so the banner and the
    // question here can only come from the SmartEdits.
    void pausedSmartEditsShowOnTheWorkbenchAndQuittingAsksFirst() {
        test::SealedSmartEditStore sealed;
        QVERIFY(sealed.open());
        sealed.store->add(test::lineDeletingEdit(QStringLiteral("Units")));
        sealed.store->finishSaving();
        const QString file = sealed.key.path(HistoryCrypto::smartEditsFileName);
        // Read after finishSaving(), so these bytes include the Units edit. They are put back
        // later to make the file readable again.
        const QByteArray good = test::readBytes(file);
        test::writeBytes(file, "not sealed");
        QVERIFY(sealed.open());
        QVERIFY(sealed.store->loadFailure());
        Settings settings(m_dir.filePath(QStringLiteral("s.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        WorkspaceView::Commands commands;
        // Taken after the last open(), so the window is given the store that failed to load.
        commands.smartEdits = sealed.store.get();
        MainWindow window(settings, updater, session, std::move(commands));
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        auto* banner = window.findChild<SavingPausedBanner*>();
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->title()->text(), QStringLiteral("Saving is paused: your SmartEdits could not be opened"));
        QVERIFY(banner->reason()->text().contains(*sealed.store->loadFailure()));
        QVERIFY(window.close()); // nothing changed yet: nothing to lose

        // The accepted close above only hid the window, because deleting on close is off; the same
        // window is shown again for the second half.
        window.show();
        sealed.store->add(test::lineDeletingEdit(QStringLiteral("Added while paused")));
        QVERIFY(QTest::qWaitFor([&] { return !sealed.store->isLoading(); }, 30000)); // the save's own retry
        QVERIFY(!window.close());
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("unsavedSessionsBox"));
        QVERIFY(box && box->isVisible());
        // The wording has to name SmartEdit changes, since no dictation is at stake here.
        QCOMPARE(box->text(), QStringLiteral("Some SmartEdit changes of this run are not saved on disk."));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Keep the Window"))
                button->click();
        QVERIFY(window.isVisible());

        test::writeBytes(file, good);
        banner->retryButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !sealed.store->isLoading() && !sealed.store->isSaving(); }, 30000));
        QVERIFY(!banner->isVisible());
        // One edit comes from the restored file (Units) and one was added during the pause, 1 + 1
        // = 2. A retry that dropped the pending edit, or wrote it over the file's content, would
        // leave 1.
        QCOMPARE(sealed.store->items().size(), 2);
        QVERIFY(window.close());
    }

    // The other answer to the question: the window closes at once, and the history file that could
    // not be opened is left as it was.
    void quittingAnywayClosesWithoutSaving() {
        test::HistoryKeyFixture key;
        test::writeBytes(key.path(HistoryCrypto::historyFileName), "not sealed");
        Settings settings(m_dir.filePath(QStringLiteral("q.conf")));
        DictationHistoryStore history(key.crypto(), settings);
        history.load();
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading(); }, 30000));
        UpdaterViewModel updater;
        SessionStore session(settings);
        session.setHistoryTarget(&history);
        MainWindow window(settings, updater, session, WorkspaceView::Commands{}, &history);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        session.setTranscriptText(QStringLiteral("Typed while saving is paused"));
        QVERIFY(!window.close());
        QVERIFY(QTest::qWaitFor([&] { return !history.isLoading(); }, 30000)); // the save's retry
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("unsavedSessionsBox"));
        QVERIFY(box);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Quit Anyway"))
                button->click();
        QVERIFY(!window.isVisible());
        // Compares the raw bytes. Neither the save's retry nor quitting may overwrite a file the
        // store could not read, because its content might still be recovered.
        QCOMPARE(test::readBytes(key.path(HistoryCrypto::historyFileName)), QByteArray("not sealed"));
    }

    void menusFollowTheDesktopsHabits() {
        Settings settings(m_dir.filePath(QStringLiteral("e.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QStringList menus;
        // Menu titles may carry an ampersand that marks the access key; it is removed so that the
        // comparison is about words and order only.
        for (QAction* menu : window.menuBar()->actions())
            menus.append(menu->text().remove(QLatin1Char('&')));
        QCOMPARE(menus, (QStringList{"File", "Edit", "View", "Help"}));
        auto* quit = window.findChild<QAction*>(QStringLiteral("quit"));
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(QKeySequence::Quit));
        // Position counts as well as presence: Quit has to close the first menu, and About,
        // further down, the last one.
        QCOMPARE(window.menuBar()->actions().first()->menu()->actions().last(), quit);
        auto* about = window.findChild<QAction*>(QStringLiteral("about"));
        QVERIFY(about);
        QCOMPARE(about->text(), QStringLiteral("About Vantrel"));
        QCOMPARE(window.menuBar()->actions().last()->menu()->actions().last(), about);
        QVERIFY(window.menuBar()->actions().last()->menu()->actions().contains(window.checkForUpdatesAction()));
        QVERIFY(MainWindow::aboutText().startsWith(QStringLiteral("<b>Vantrel</b><br>Version ")));
    }

    // Checks both directions: triggering the action writes the setting, and a change of the
    // setting from elsewhere moves the check mark.
    void showLineNumbersFollowsTheSetting() {
        Settings settings(m_dir.filePath(QStringLiteral("b.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QAction* toggle = window.showLineNumbersAction();
        QCOMPARE(toggle->text(), QStringLiteral("Show Line Numbers"));
        QCOMPARE(toggle->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        QVERIFY(settings.value(SettingsKeys::editorShowLineNumbers));
        settings.setValue(SettingsKeys::editorShowLineNumbers, false); // changed elsewhere, e.g. another window
        // No events are processed in between, so the action has to follow within setValue() itself
        // and not on a later turn of the event loop.
        QVERIFY(!toggle->isChecked());
    }

    void checkForUpdatesIsEnabledExactlyWhileTheUpdaterCan() {
        Settings settings(m_dir.filePath(QStringLiteral("c.conf")));
        auto fake = std::make_unique<SwitchableUpdater>();
        // Ownership moves into the view model on the next line. This plain pointer stays usable
        // because the view model outlives the rest of the test.
        SwitchableUpdater* updaterImpl = fake.get();
        UpdaterViewModel updater(std::move(fake));
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QAction* check = window.checkForUpdatesAction();
        QCOMPARE(check->text(), QStringLiteral("Check for Updates\u2026"));
        QCoreApplication::processEvents();
        QVERIFY(!check->isEnabled());
        // The flag is changed before the signal goes out, so a receiver that asks
        // canCheckForUpdates() again gets the same answer as the signal carries.
        updaterImpl->canCheck = true;
        Q_EMIT updaterImpl->canCheckForUpdatesChanged(true);
        QTRY_VERIFY(check->isEnabled());
    }
};

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
