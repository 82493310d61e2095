// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/MicrophoneSettingsTab.h"

#include "commands/VoiceCommandStore.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "platform/ui/Caption.h"
#include "platform/ui/UnsavedChangeNotice.h"
#include "settings/MicrophoneChoices.h"
#include "settings/ui/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

// Builds the three groups, loads the saved values and keeps them in step with two sources:
// `settings` for the device and the automatic enhance, `commands` for the voice command.
// `listDevices` is called before the constructor ends and again on later reloads, so it must hold
// a function and stay callable for the tab's whole life.
MicrophoneSettingsTab::MicrophoneSettingsTab(Settings& settings, VoiceCommandStore& commands, DeviceLister listDevices,
                                             QWidget* parent)
    : QWidget(parent), m_settings(settings), m_commands(commands), m_listDevices(std::move(listDevices)),
      m_device(new QComboBox(this)),
      m_missingWarning(SettingsPage::warningCaption(MicrophoneChoices::missingDeviceWarning(), this)),
      m_commandEnabled(new QCheckBox(this)), m_phrase(new QLineEdit(this)),
      m_reset(new QPushButton(QStringLiteral("Reset"), this)),
      m_autoEnhance(new QCheckBox(QStringLiteral("Run AI Enhance automatically"), this)) {
    QVBoxLayout* layout = SettingsPage::scrollingColumn(this);

    auto* microphone = new QGroupBox(QStringLiteral("Microphone"), this);
    auto* micLayout = new QVBoxLayout(microphone);
    auto* pickerRow = new QFormLayout;
    m_device->setObjectName(QStringLiteral("inputDevice"));
    m_device->setAccessibleName(QStringLiteral("Microphone")); // else it reads as the chosen device
    pickerRow->addRow(QStringLiteral("Input device"), m_device);
    micLayout->addLayout(pickerRow);
    micLayout->addWidget(captionLabel(QStringLiteral("Input device used for recording. System default follows the "
                                                     "microphone chosen in the desktop's sound settings. Applies from "
                                                     "the next recording."),
                                      microphone));
    m_missingWarning->setObjectName(QStringLiteral("missingDeviceWarning"));
    micLayout->addWidget(m_missingWarning);
    layout->addWidget(microphone);

    auto* voice = new QGroupBox(QStringLiteral("Voice commands"), this);
    auto* voiceLayout = new QVBoxLayout(voice);
    m_commandEnabled->setObjectName(QStringLiteral("commandEnabled"));
    m_phrase->setObjectName(QStringLiteral("phrase"));
    m_phrase->setPlaceholderText(QStringLiteral("Phrase"));
    m_phrase->setAccessibleName(QStringLiteral("Voice command phrase"));
    m_reset->setObjectName(QStringLiteral("resetCommand"));
    voiceLayout->addWidget(new UnsavedChangeNotice(m_commands.saving(), voice));
    voiceLayout->addWidget(m_commandEnabled);
    auto* phraseRow = new QHBoxLayout;
    phraseRow->addWidget(m_phrase, 1);
    phraseRow->addWidget(m_reset);
    voiceLayout->addLayout(phraseRow);
    voiceLayout->addWidget(captionLabel(QStringLiteral("Ends the recording, as if you had pressed stop."), voice));
    voiceLayout->addWidget(captionLabel(
        QStringLiteral("Said at the END of a sentence, these act on the recording instead of being typed into the "
                       "note. The words are removed from the transcript. Matched only on finished speech, so a "
                       "phrase the recognizer is still revising can't trigger anything."),
        voice));
    layout->addWidget(voice);

    auto* stops = new QGroupBox(QStringLiteral("When dictation stops"), this);
    auto* stopsLayout = new QVBoxLayout(stops);
    m_autoEnhance->setObjectName(QStringLiteral("autoEnhance"));
    stopsLayout->addWidget(m_autoEnhance);
    stopsLayout->addWidget(captionLabel(
        QStringLiteral("Enhances as soon as recording ends, however it ended \u2014 the stop button or a voice "
                       "command. Skipped when the session already has an enhanced version, so re-recording won't "
                       "quietly enhance a second time."),
        stops));
    layout->addWidget(stops);
    layout->addStretch();

    // The chosen value is read from the row before reloadDevices() clears the list. The reload
    // after saving brings the missing-device warning in line with the new choice. activated fires
    // for the user's picks only, so the reload does not come back here.
    connect(m_device, &QComboBox::activated, this, [this](int index) {
        m_settings.setValue(SettingsKeys::microphoneDevice, m_device->itemData(index).toString());
        reloadDevices();
    });
    // The box is set before toggled is connected, so loading the saved value does not write it
    // again.
    m_autoEnhance->setChecked(m_settings.value(SettingsKeys::autoEnhanceOnStop));
    connect(m_autoEnhance, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setValue(SettingsKeys::autoEnhanceOnStop, on); });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // `changed` carries the name of whichever setting was written, so other keys are skipped.
        if (key == SettingsKeys::autoEnhanceOnStop.name) {
            // Without the blocker, setChecked() would emit toggled and write the setting once more
            // in answer to its own change.
            const QSignalBlocker blocker(m_autoEnhance);
            m_autoEnhance->setChecked(m_settings.value(SettingsKeys::autoEnhanceOnStop));
        }
    });
    // The switch only tells the store. The phrase field and Reset follow through itemsChanged and
    // syncCommand(), so a change made outside this tab has the same effect.
    connect(m_commandEnabled, &QCheckBox::toggled, &m_commands, &VoiceCommandStore::setEnabled);
    // Return is one of two ways a phrase is saved; the other is hideEvent(). Typing alone stores
    // nothing.
    connect(m_phrase, &QLineEdit::returnPressed, this, &MicrophoneSettingsTab::commitPhrase);
    connect(m_reset, &QPushButton::clicked, this, &MicrophoneSettingsTab::resetCommand);
    connect(&m_commands, &VoiceCommandStore::itemsChanged, this, &MicrophoneSettingsTab::syncCommand);

    syncCommand();
    // syncCommand() leaves the phrase field alone, so its first text has to be set separately.
    m_phrase->setText(m_commands.items().value(0).phrase);
    reloadDevices();
}

// Lists the devices afresh and rebuilds the drop-down around the saved choice. Clearing and
// filling does not emit activated, so the saved device is not changed by a reload, even when it is
// unplugged.
void MicrophoneSettingsTab::reloadDevices() {
    const MicrophoneChoices choices(m_listDevices(), m_settings.value(SettingsKeys::microphoneDevice));
    m_device->clear();
    for (const MicrophoneChoices::Row& row : choices.rows())
        m_device->addItem(row.label, row.value);
    m_device->setCurrentIndex(choices.selectedRow());
    // A saved device that is not among the listed ones is kept in the settings and the user is
    // warned.
    m_missingWarning->setVisible(choices.savedDeviceMissing());
}

// Brings the switch, its label and the enabled states in line with the first stored command. It
// deliberately has no effect on the phrase text: it runs on each itemsChanged, and refilling the
// field would wipe out a phrase still being typed.
void MicrophoneSettingsTab::syncCommand() {
    // The second argument stands in when the store has no commands, so an empty list shows the
    // default stop command.
    const VoiceCommand command = m_commands.items().value(0, VoiceCommand::defaultStop());
    // Holds back toggled until the method returns; otherwise setChecked() would call the store's
    // setEnabled() again from inside the store's own signal.
    const QSignalBlocker blocker(m_commandEnabled);
    m_commandEnabled->setText(command.label);
    m_commandEnabled->setChecked(command.enabled);
    m_phrase->setEnabled(command.enabled);
    m_reset->setEnabled(command.enabled);
}

// Saves the typed phrase if it is usable and new, and is the only place in this tab that does so.
void MicrophoneSettingsTab::commitPhrase() {
    const QString stored = m_commands.items().value(0, VoiceCommand::defaultStop()).phrase;
    const QString trimmed = m_phrase->text().trimmed();
    // A phrase of nothing but spaces counts as empty. It is not saved; the field goes back to the
    // stored phrase.
    if (trimmed.isEmpty()) {
        m_phrase->setText(stored);
        return;
    }
    // An unchanged phrase causes no write, which matters because this runs each time the tab is
    // hidden. With "stop now" stored, " stop now " trims to the same text and the store is not
    // touched.
    if (trimmed != stored)
        m_commands.setPhrase(trimmed);
}

void MicrophoneSettingsTab::resetCommand() {
    m_commands.resetToDefault();
    // The field has to be set here, since the itemsChanged handler does not update it. Left with
    // the old text, it would be saved again by the next commitPhrase() and undo the reset.
    m_phrase->setText(VoiceCommand::defaultStop().phrase);
}

void MicrophoneSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Devices can come and go while the tab is hidden, and this class gets no signal about it, so
    // the list is read again on each showing.
    reloadDevices();
    // hideEvent() has already saved or dropped the typed text, so nothing pending is lost by
    // loading the stored phrase.
    m_phrase->setText(m_commands.items().value(0, VoiceCommand::defaultStop()).phrase);
}

void MicrophoneSettingsTab::hideEvent(QHideEvent* event) {
    // Saves a phrase typed without pressing Return when the user moves to another tab or closes
    // the window. Without this, the next showEvent() would replace it with the stored one.
    commitPhrase();
    QWidget::hideEvent(event);
}

} // namespace vantrel
