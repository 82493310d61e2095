// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {

class IntegrationsSettings;
class StatusRow;

/**
 * The Integrations tab: the research service's sign-in state with Connect (then "Waiting for browser…" and
 * Cancel) or Disconnect, the optional enterprise key (a hidden-text field that only collects a new key,
 * "Save to keyring" and "Delete"), and the service's two base addresses. Re-reads the state each time it is
 * shown. The work is done by `integrations`, which must outlive the tab.
 */
class IntegrationsSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit IntegrationsSettingsTab(IntegrationsSettings& integrations, QWidget* parent = nullptr);

    static QString tabTitle() { return QStringLiteral("Integrations"); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    /// The only control that follows the typed key, so typing redraws nothing else.
    void updateSaveButton();

    IntegrationsSettings& m_integrations;
    StatusRow* m_status;
    QPushButton* m_connect;
    QPushButton* m_cancel;
    QPushButton* m_disconnect;
    StatusRow* m_connectError;
    QLabel* m_searchCaption;
    QLineEdit* m_keyInput;
    QPushButton* m_saveKey;
    QPushButton* m_deleteKey;
    QLabel* m_keyFeedback;
    QLineEdit* m_baseUrl;
    QLineEdit* m_mcpBaseUrl;
    QLabel* m_addressFeedback;
};

} // namespace vantrel
