// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemLanguageModel.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace vantrel {

class SessionStore;
class Settings;

/**
 * The "Privacy" tab: the two passes that run on this computer before a transcript goes to a cloud model
 * (identifier redaction, "vantrel.privacy.redactPII"; drug-name correction, "vantrel.privacy.correctDrugs"),
 * each stored the moment its switch changes, with captions saying how much of each will really run. The
 * system model's state is asked when the tab is shown and when a switch changes. Everything passed in must
 * outlive the tab.
 */
class PrivacySettingsTab : public QWidget {
    Q_OBJECT

public:
    PrivacySettingsTab(Settings& settings, SessionStore& session,
                       std::function<SystemLanguageModel::Availability()> systemModelAvailability,
                       QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Settings& m_settings;
    SessionStore& m_session;
    std::function<SystemLanguageModel::Availability()> m_systemModelAvailability;
    QCheckBox* m_redact;
    QLabel* m_redactionStatus;
    QCheckBox* m_correctDrugs;
    QLabel* m_drugWarning;
};

} // namespace vantrel
