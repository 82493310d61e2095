// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SettingsWindow.h"

#include "commands/ui/TextReplacementsSettingsTab.h"
#include "settings/ui/LogsSettingsTab.h"
#include "settings/ui/MicrophoneSettingsTab.h"

#include <QIcon>
#include <QVBoxLayout>

namespace vantrel {

SettingsWindow::SettingsWindow(SessionStore& session, Settings& settings, VoiceCommandStore& voiceCommands,
                               TextReplacementStore& textReplacements,
                               std::function<QStringList()> listInputDevices, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tabs(new QTabWidget(this)) {
    setWindowTitle(tr("Settings"));
    setObjectName(QStringLiteral("settingsWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    m_tabs->addTab(new MicrophoneSettingsTab(settings, voiceCommands, std::move(listInputDevices), m_tabs),
                   QIcon::fromTheme(QStringLiteral("audio-input-microphone")), QStringLiteral("Dictation"));
    m_tabs->addTab(new TextReplacementsSettingsTab(textReplacements, m_tabs),
                   QIcon::fromTheme(QStringLiteral("edit-find-replace")), QStringLiteral("Replacements"));
    m_tabs->addTab(new LogsSettingsTab(session, m_tabs), QIcon::fromTheme(QStringLiteral("view-list-text")),
                   QStringLiteral("Logs"));
    setMinimumSize(840, 420);
    resize(880, 500);
}

} // namespace vantrel
