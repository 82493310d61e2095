// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

class QAction;

namespace vantrel {

class Settings;
class UpdaterViewModel;

/**
 * One main window: titled by the version label, at least 720 × 480, with the workspace as its content and
 * the application's menus. Several may be open at once over the same session.
 */
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(Settings& settings, UpdaterViewModel& updater, QWidget* parent = nullptr);

    QAction* showLineNumbersAction() const { return m_showLineNumbers; }
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }

Q_SIGNALS:
    void newWindowRequested();
    void settingsRequested();

private:
    void buildMenus();
    void syncShowLineNumbers();
    void syncCheckForUpdates();

    Settings& m_settings;
    UpdaterViewModel& m_updater;
    QAction* m_showLineNumbers = nullptr;
    QAction* m_checkForUpdates = nullptr;
};

} // namespace vantrel
