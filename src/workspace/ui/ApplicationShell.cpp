// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/ApplicationShell.h"

#include "commands/VoiceCommandStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "resources/AppIconLocator.h"
#include "session/SessionStore.h"
#include "settings/ui/SettingsWindow.h"
#include "speech/AudioInputDevices.h"
#include "store/DictationHistoryStore.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/ui/MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMessageBox>

namespace vantrel {

ApplicationShell::ApplicationShell(Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_session(new SessionStore(settings, Clock::system(), this)),
      m_updater(new UpdaterViewModel(nullptr, this)) {
    m_session->setHistoryTarget(&DictationHistoryStore::shared());
}

ApplicationShell::~ApplicationShell() { delete m_settingsWindow.data(); }

void ApplicationShell::start() {
    applyAppIcon();
    MainWindow* window = openMainWindow();
    window->raise();
    window->activateWindow();
}

MainWindow* ApplicationShell::openMainWindow() {
    WorkspaceView::Commands commands;
    commands.confirm = [](const QString& question) {
        return QMessageBox::question(QApplication::activeWindow(), QStringLiteral("Vantrel"), question) ==
               QMessageBox::Yes;
    };
    // The desktop opens mailto links with the user's mail client (xdg-open on Linux).
    commands.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    auto* window = new MainWindow(m_settings, *m_updater, *m_session, std::move(commands),
                                  &DictationHistoryStore::shared());
    connect(window, &MainWindow::newWindowRequested, this, &ApplicationShell::openMainWindow);
    connect(window, &MainWindow::settingsRequested, this, &ApplicationShell::showSettings);
    window->show();
    return window;
}

SettingsWindow* ApplicationShell::showSettings() {
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow(*m_session, m_settings, VoiceCommandStore::shared(), [] {
            QStringList names;
            for (const AudioInputDevices::Device& device : AudioInputDevices::list())
                names.append(device.name);
            return names;
        });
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
