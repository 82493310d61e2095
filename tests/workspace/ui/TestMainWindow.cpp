// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/MainWindow.h"

#include "core/Settings.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "support/TestEnvironment.h"
#include "workspace/UpdaterViewModel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

class SwitchableUpdater final : public SoftwareUpdater {
public:
    bool canCheck = false;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override {}
};

class SavedItems final : public HistorySnapshotTarget {
public:
    QList<DictationHistoryItem> items;
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        items.append(item);
        return item;
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void titleAndMinimumSize() {
        Settings settings(m_dir.filePath(QStringLiteral("a.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vantrel"));
        window.show();
        window.resize(300, 200);
        QVERIFY(window.width() >= 720);
        QVERIFY(window.height() >= 480);
    }

    void closingTheWindowSavesATypedNoteOnce() {
        Settings settings(m_dir.filePath(QStringLiteral("d.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        SavedItems history;
        session.setHistoryTarget(&history);
        session.setTranscriptText(QStringLiteral("Typed while the patient was in the room"));
        {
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

    void menusFollowTheDesktopsHabits() {
        Settings settings(m_dir.filePath(QStringLiteral("e.conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QStringList menus;
        for (QAction* menu : window.menuBar()->actions())
            menus.append(menu->text().remove(QLatin1Char('&')));
        QCOMPARE(menus, (QStringList{"File", "Edit", "View", "Help"}));
        auto* quit = window.findChild<QAction*>(QStringLiteral("quit"));
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(QKeySequence::Quit));
        QCOMPARE(window.menuBar()->actions().first()->menu()->actions().last(), quit);
        auto* about = window.findChild<QAction*>(QStringLiteral("about"));
        QVERIFY(about);
        QCOMPARE(about->text(), QStringLiteral("About Vantrel"));
        QCOMPARE(window.menuBar()->actions().last()->menu()->actions().last(), about);
        QVERIFY(window.menuBar()->actions().last()->menu()->actions().contains(window.checkForUpdatesAction()));
        QVERIFY(MainWindow::aboutText().startsWith(QStringLiteral("<b>Vantrel</b><br>Version ")));
    }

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
        QVERIFY(settings.boolValue(SettingsKeys::editorShowLineNumbers, false));
        settings.setValue(SettingsKeys::editorShowLineNumbers, false); // changed elsewhere, e.g. another window
        QVERIFY(!toggle->isChecked());
    }

    void checkForUpdatesIsEnabledExactlyWhileTheUpdaterCan() {
        Settings settings(m_dir.filePath(QStringLiteral("c.conf")));
        auto fake = std::make_unique<SwitchableUpdater>();
        SwitchableUpdater* updaterImpl = fake.get();
        UpdaterViewModel updater(std::move(fake));
        SessionStore session(settings);
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QAction* check = window.checkForUpdatesAction();
        QCOMPARE(check->text(), QStringLiteral("Check for Updates\u2026"));
        QCoreApplication::processEvents();
        QVERIFY(!check->isEnabled());
        updaterImpl->canCheck = true;
        Q_EMIT updaterImpl->canCheckForUpdatesChanged(true);
        QTRY_VERIFY(check->isEnabled());
    }
};

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
