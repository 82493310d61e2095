// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/ui/WorkspaceView.h"

#include <QMainWindow>

class QAction;

namespace vantrel {

class DictationHistoryStore;
class SealedDocument;
class SessionStore;
class Settings;
class SmartEditStore;
class UpdaterViewModel;

/**
 * One main window: titled by the version label, at least 720 × 480 (less on a smaller screen, within whose free
 * area it opens), with the workspace as its content and the application's menus. Several may be open at once
 * over the same session. Closing a window (also by quitting) first saves the session to the history: a
 * recording is stopped and saved, a note typed or edited since it was last saved is saved. When sessions or
 * SmartEdit changes would still be lost (saving the history or the SmartEdits is paused or failed), it asks
 * first: quit anyway, or keep the window.
 */
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(Settings& settings, UpdaterViewModel& updater, SessionStore& session,
               WorkspaceView::Commands commands = {}, DictationHistoryStore* history = nullptr,
               QWidget* parent = nullptr);

    WorkspaceView* workspace() const { return m_workspace; }

    QAction* showLineNumbersAction() const { return m_showLineNumbers; }
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    /// The About box's text: the version label, version, build and, when known, the source description.
    static QString aboutText();

Q_SIGNALS:
    void newWindowRequested();
    void settingsRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    /// The sealed files whose changes of this run would be lost by quitting now.
    QList<SealedDocument*> unsavedDocuments() const;
    bool sessionsWouldBeLost() const;
    void closeUnlessSessionsWouldBeLost();
    void askBeforeLosingSessions();
    void showAbout();
    void syncShowLineNumbers();
    void syncCheckForUpdates();

    Settings& m_settings;
    UpdaterViewModel& m_updater;
    QAction* m_showLineNumbers = nullptr;
    QAction* m_checkForUpdates = nullptr;
    DictationHistoryStore* m_history;
    SmartEditStore* m_smartEdits;
    WorkspaceView* m_workspace = nullptr;
    bool m_closing = false; // a stop, a save or the question is under way
    bool m_readyToClose = false;
};

} // namespace vantrel
