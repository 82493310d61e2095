// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemLanguageModel.h"
#include "workspace/ui/WorkspaceView.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <memory>

namespace vantrel {

class MainWindow;
class SessionRecovery;
class SessionRecoveryFile;
class SessionStore;
class Settings;
class SettingsWindow;
class TerminationSignals;
class UpdaterViewModel;
class WorkspaceServices;

/**
 * The running application: the one session every window shows with the live components behind it (recording,
 * enhance, prompts), the updater model, the main windows and the one settings window. The application quits when its
 * last window closes (QApplication's default, kept on purpose).
 */
class ApplicationShell : public QObject {
    Q_OBJECT

public:
    explicit ApplicationShell(Settings& settings, QObject* parent = nullptr);
    ~ApplicationShell() override;

    /// Start-up: sets the icon and opens the first main window, brought to the front.
    void start();

    MainWindow* openMainWindow();
    /// Brings the newest main window to the front (another launch asked for it); opens one when none is left.
    void raiseMainWindow();
    /// Another launch with `arguments`: a sign-in callback among them goes to the research sign-in (the
    /// settings window it started from comes forward); otherwise the main window does.
    void openLaunch(const QStringList& arguments);
    /// Quit, as Ctrl+Q: closes every window, each main window saving the session first.
    void quit();
    SettingsWindow* showSettings();
    SessionStore& session() const { return *m_session; }
    WorkspaceServices& services() const { return *m_services; }

private:
    WorkspaceView::Commands workspaceCommands();
    /// The evidence chips of one window's suggestions, with their literature searches.
    std::function<QWidget*(const DetectedIntent&, QWidget*)> evidenceChipFactory();
    /// Whether the system model can run: it runs on the local model's weights, once they are complete on disk.
    SystemLanguageModel::Availability systemModelAvailability() const;
    /// Tells the clinician which saved lists could not be read and where their copies are kept.
    void showKeptAsideNotice();

    Settings& m_settings;
    SessionStore* m_session;
    WorkspaceServices* m_services;
    SessionRecoveryFile* m_recoveryFile;
    SessionRecovery* m_recovery;
    QList<QPointer<MainWindow>> m_windows;
    UpdaterViewModel* m_updater;
    QPointer<SettingsWindow> m_settingsWindow;
    QPointer<QMessageBox> m_keptAsideNotice;
    std::unique_ptr<TerminationSignals> m_terminationSignals;
};

/// Sets the application icon from the icon file, printing one line of what happened.
void applyAppIcon();

} // namespace vantrel
