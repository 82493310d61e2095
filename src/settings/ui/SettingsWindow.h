// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/ChatEndpoint.h"
#include "platform/SystemLanguageModel.h"
#include "store/KeychainStore.h"

#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace vantrel {

class ActionStore;
class ActionsSettingsTab;
class ClinicianProfileStore;
class PromptGalleryService;
class PromptStore;
class ResearchSignIn;
class SessionStore;
class Settings;
class SmartEditStore;
class TextReplacementStore;
class VoiceCommandStore;

/**
 * The settings window: one tab per settings area, each control saving the moment it changes (no OK or
 * Apply). The tabs keep one fixed order (tabOrder()) whichever are present; it opens on its first tab.
 * Esc (unless a control uses it, as an open drop-down does) and Ctrl+W close it. The action texts are the one
 * thing saved by a button: choosing another tab or closing with unsaved edits there asks first, in the tab.
 */
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    /// What the tabs edit; everything must outlive the window.
    struct Dependencies {
        SessionStore* session = nullptr;
        Settings* settings = nullptr;
        VoiceCommandStore* voiceCommands = nullptr;
        TextReplacementStore* textReplacements = nullptr;
        ClinicianProfileStore* clinicianProfile = nullptr;
        PromptStore* prompts = nullptr;
        ActionStore* actions = nullptr;
        PromptGalleryService* promptGallery = nullptr;
        /// The saved smart edits; without them the window has no SmartEdits tab.
        SmartEditStore* smartEdits = nullptr;
        /// The names of the input devices, read each time the Dictation tab is shown.
        std::function<QStringList()> listInputDevices;
        /// Where the cloud keys are saved and read.
        KeychainStore keychain;
        /// OpenRouter's API origin, for the key check.
        QUrl openRouterOrigin = ChatEndpoint::openRouterOrigin();
        /// Whether the system model can run now, asked each time a tab that tells it is shown.
        std::function<SystemLanguageModel::Availability()> systemModelAvailability;
        /// The research service's sign-in; the Integrations tab is left out without it.
        ResearchSignIn* researchSignIn = nullptr;
    };

    explicit SettingsWindow(Dependencies dependencies, QWidget* parent = nullptr);

    /// Every tab's title, in the window's order.
    static const QStringList& tabOrder();

    QTabWidget* tabs() const { return m_tabs; }
    /// Brings the tab titled `title` to the front (asking first where edits are unsaved); unknown titles are ignored.
    void showTab(const QString& title);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// Tab in reading order over the side tabs and every tab's page.
    bool focusNextPrevChild(bool next) override;

private:
    /// Adds `page` as the tab `title` at its place in tabOrder(), among the tabs already added. `icon` is a
    /// bundled symbol's name, else an icon theme's.
    void addPage(const QString& title, const QString& icon, QWidget* page);

    /// Keeps the Actions tab in front while it asks about unsaved edits; `index` is the tab chosen.
    void leaveTab(int index);

    QTabWidget* m_tabs;
    ActionsSettingsTab* m_actions;
    int m_shownTab = 0;
};

} // namespace vantrel
