// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/MainWindow.h"

#include "core/Settings.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/VersionInfo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QMenuBar>

#include <memory>

namespace vantrel {

MainWindow::MainWindow(Settings& settings, UpdaterViewModel& updater, SessionStore& session,
                       WorkspaceView::Commands commands, DictationHistoryStore* history, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_updater(updater) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(versionLabel());
    setMinimumSize(720, 480);
    resize(1100, 760);

    m_workspace = new WorkspaceView(session, settings, std::move(commands), history, this);
    setCentralWidget(m_workspace);

    buildMenus();
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::editorShowLineNumbers)
            syncShowLineNumbers();
    });
    connect(&m_updater, &UpdaterViewModel::canCheckForUpdatesChanged, this, &MainWindow::syncCheckForUpdates);
}

void MainWindow::buildMenus() {
    QMenu* appMenu = menuBar()->addMenu(tr("&Vantrel"));
    m_checkForUpdates = appMenu->addAction(QStringLiteral("Check for Updates…"));
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    connect(m_checkForUpdates, &QAction::triggered, &m_updater, &UpdaterViewModel::checkForUpdates);
    syncCheckForUpdates();
    QAction* settingsAction = appMenu->addAction(tr("Settings…"));
    settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);
    appMenu->addSeparator();
    QAction* quitAction = appMenu->addAction(tr("Quit Vantrel"));
    quitAction->setShortcut(QKeySequence::Quit);
    connect(quitAction, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* newWindow = fileMenu->addAction(tr("New Window"));
    newWindow->setShortcut(QKeySequence::New);
    connect(newWindow, &QAction::triggered, this, &MainWindow::newWindowRequested);
    QAction* closeWindow = fileMenu->addAction(tr("Close Window"));
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    m_showLineNumbers = viewMenu->addAction(QStringLiteral("Show Line Numbers"));
    m_showLineNumbers->setObjectName(QStringLiteral("showLineNumbers"));
    m_showLineNumbers->setCheckable(true);
    // Ctrl+Alt+L locks the screen on common Linux desktops.
    m_showLineNumbers->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    syncShowLineNumbers();
    connect(m_showLineNumbers, &QAction::toggled, this, [this](bool on) {
        m_settings.setValue(SettingsKeys::editorShowLineNumbers, on);
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_readyToClose) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_finishingRecording)
        return;
    m_finishingRecording = true;
    // Nothing to stop: the step runs at once and the window closes now. Otherwise it closes itself once
    // the recording is stopped and saved.
    auto stillInside = std::make_shared<bool>(true);
    auto finishedAtOnce = std::make_shared<bool>(false);
    m_workspace->finishRecordingThen([self = QPointer<MainWindow>(this), stillInside, finishedAtOnce] {
        if (*stillInside) {
            *finishedAtOnce = true;
            return;
        }
        if (!self)
            return;
        self->m_readyToClose = true;
        self->close();
    });
    *stillInside = false;
    m_finishingRecording = !*finishedAtOnce;
    if (*finishedAtOnce) {
        event->accept();
        QMainWindow::closeEvent(event);
    }
}

void MainWindow::syncShowLineNumbers() {
    const QSignalBlocker blocker(m_showLineNumbers);
    m_showLineNumbers->setChecked(m_settings.boolValue(SettingsKeys::editorShowLineNumbers, false));
}

void MainWindow::syncCheckForUpdates() { m_checkForUpdates->setEnabled(m_updater.canCheckForUpdates()); }

} // namespace vantrel
