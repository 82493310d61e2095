// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/ApplicationShell.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "resources/AppIconLocator.h"
#include "settings/ui/SettingsWindow.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/ui/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>

namespace vantrel {

ApplicationShell::ApplicationShell(Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_updater(new UpdaterViewModel(nullptr, this)) {}

ApplicationShell::~ApplicationShell() { delete m_settingsWindow.data(); }

void ApplicationShell::start() {
    applyAppIcon();
    MainWindow* window = openMainWindow();
    window->raise();
    window->activateWindow();
}

MainWindow* ApplicationShell::openMainWindow() {
    auto* window = new MainWindow(m_settings, *m_updater);
    connect(window, &MainWindow::newWindowRequested, this, &ApplicationShell::openMainWindow);
    connect(window, &MainWindow::settingsRequested, this, &ApplicationShell::showSettings);
    window->show();
    return window;
}

SettingsWindow* ApplicationShell::showSettings() {
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow();
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}

void applyAppIcon() {
    const std::optional<QString> path = appIconPath();
    if (!path) {
        log::printDebugLine(QStringLiteral("AppIcon: no resource found"));
        return;
    }
    const QImage image(*path);
    if (image.isNull()) {
        log::printDebugLine(QStringLiteral("AppIcon: failed to decode ") + *path);
        return;
    }
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    log::printDebugLine(QStringLiteral("AppIcon: applied from ") + QFileInfo(*path).fileName());
}

} // namespace vantrel
