// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace vantrel {

class SessionStore;
class Settings;
class TextReplacementStore;
class VoiceCommandStore;

/**
 * The settings window: one tab per settings area, each control saving the moment it changes (no OK or
 * Apply). Opens on its first tab.
 */
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(SessionStore& session, Settings& settings, VoiceCommandStore& voiceCommands,
                   TextReplacementStore& textReplacements,
                   std::function<QStringList()> listInputDevices, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
};

} // namespace vantrel
