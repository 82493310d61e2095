// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {

class Settings;
class VoiceCommandStore;

/**
 * The "Dictation" tab: the input device of the next recording ("microphoneDevice", by name), the stop
 * phrase of the voice command, and automatic Enhance after Stop ("autoEnhanceOnStop"). The device list is
 * read again each time the tab is shown.
 */
class MicrophoneSettingsTab : public QWidget {
    Q_OBJECT

public:
    using DeviceLister = std::function<QStringList()>;

    MicrophoneSettingsTab(Settings& settings, VoiceCommandStore& commands, DeviceLister listDevices,
                          QWidget* parent = nullptr);

    /// Stores the trimmed phrase when it is not empty and differs; an empty one puts the stored phrase back.
    void commitPhrase();
    void resetCommand();
    void reloadDevices();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncCommand();

    Settings& m_settings;
    VoiceCommandStore& m_commands;
    DeviceLister m_listDevices;
    QComboBox* m_device;
    QLabel* m_missingWarning;
    QCheckBox* m_commandEnabled;
    QLineEdit* m_phrase;
    QPushButton* m_reset;
    QCheckBox* m_autoEnhance;
};

} // namespace vantrel
