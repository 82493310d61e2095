// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

namespace vantrel {

class MainWindow;
class SessionStore;
class Settings;
class SettingsWindow;
class UpdaterViewModel;

/**
 * The running application: the one session every window shows, the updater model, the main windows and
 * the one settings window. The application quits when its last window closes (QApplication's default,
 * kept on purpose).
 */
class ApplicationShell : public QObject {
    Q_OBJECT

public:
    explicit ApplicationShell(Settings& settings, QObject* parent = nullptr);
    ~ApplicationShell() override;

    /// Start-up: sets the icon and opens the first main window, brought to the front.
    void start();

    MainWindow* openMainWindow();
    SettingsWindow* showSettings();
    SessionStore& session() const { return *m_session; }

private:
    Settings& m_settings;
    SessionStore* m_session;
    UpdaterViewModel* m_updater;
    QPointer<SettingsWindow> m_settingsWindow;
};

/// Sets the application icon from the icon file, printing one line of what happened.
void applyAppIcon();

} // namespace vantrel
