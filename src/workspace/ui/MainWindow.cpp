// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/MainWindow.h"

#include "core/Settings.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/VersionInfo.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>

namespace vantrel {

MainWindow::MainWindow(Settings& settings, UpdaterViewModel& updater, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_updater(updater) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(versionLabel());
    setMinimumSize(720, 480);
    resize(1100, 760);

    auto* workspace = new QLabel(tr("Workspace"), this);
    workspace->setObjectName(QStringLiteral("workspacePlaceholder"));
    workspace->setAlignment(Qt::AlignCenter);
    setCentralWidget(workspace);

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

void MainWindow::syncShowLineNumbers() {
    const QSignalBlocker blocker(m_showLineNumbers);
    m_showLineNumbers->setChecked(m_settings.boolValue(SettingsKeys::editorShowLineNumbers, false));
}

void MainWindow::syncCheckForUpdates() { m_checkForUpdates->setEnabled(m_updater.canCheckForUpdates()); }

} // namespace vantrel
