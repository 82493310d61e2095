// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/ChatEndpoint.h"
#include "platform/SystemLanguageModel.h"
#include "store/KeychainStore.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QComboBox;
class QFormLayout;
class QLabel;

namespace vantrel {

class CloudKeySection;
class SessionStore;
class Settings;

/**
 * The "LLM" tab: which back end enhances transcripts and which model each uses, bound straight to the
 * session (only the back end is kept across launches, by the session), and the two cloud keys, saved to the
 * user's keyring and tested against their services. Every back end may be chosen; the first section's caption
 * says whether the system model can run, asked afresh each time the tab is shown.
 */
class LLMSettingsTab : public QWidget {
    Q_OBJECT

public:
    /// Everything must outlive the tab.
    struct Dependencies {
        SessionStore* session = nullptr;
        Settings* settings = nullptr;
        KeychainStore keychain;
        /// OpenRouter's API origin (the key check's host).
        QUrl openRouterOrigin = ChatEndpoint::openRouterOrigin();
        std::function<SystemLanguageModel::Availability()> systemModelAvailability;
    };

    explicit LLMSettingsTab(Dependencies dependencies, QWidget* parent = nullptr);

    CloudKeySection& openRouterKey() const { return *m_openRouterKey; }
    CloudKeySection& bedrockKey() const { return *m_bedrockKey; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    SessionStore& m_session;
    Settings& m_settings;
    std::function<SystemLanguageModel::Availability()> m_systemModelAvailability;
    CloudKeySection* m_openRouterKey;
    CloudKeySection* m_bedrockKey;
    QFormLayout* m_backendForm;
    QComboBox* m_backend;
    QComboBox* m_localModel;
    QLabel* m_backendCaption;
    QComboBox* m_bedrockModel;
    QComboBox* m_openRouterModel;
};

} // namespace vantrel
