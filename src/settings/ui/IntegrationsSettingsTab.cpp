// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/IntegrationsSettingsTab.h"

#include "core/SettingsKeys.h"
#include "core/SettingsLink.h"
#include "platform/ui/Caption.h"
#include "platform/ui/FlowLayout.h"
#include "settings/IntegrationsSettings.h"
#include "settings/ui/SettingsPage.h"
#include "settings/ui/StatusRow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

/// A line of a refused or failed action, in the failure's red.
QLabel* feedbackLabel(const QString& name, QWidget* parent) {
    // The label starts empty; refresh() later fills it and hides it again whenever there is no
    // message to show.
    QLabel* label = captionLabel({}, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // service messages are outside text
    // QWidget::palette() gives a copy to edit, so the new colour has no effect until setPalette()
    // hands it back.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SettingsPage::toneColor(StatusLine::Tone::failure));
    label->setPalette(palette);
    // The label paints its text in the colour of its foreground role. Naming WindowText here ties
    // it to the entry that was just made red, whatever role the caption was given before.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

} // namespace

// Builds the tab's three groups, connects them to `integrations` and then loads the current state.
// Control runs in a loop: a button calls `integrations`, which does the work and emits changed,
// and refresh() redraws the tab from what it reports. The widgets are made with the tab as parent
// so that they exist before any layout does; adding them to a group's layout moves them under that
// group.
IntegrationsSettingsTab::IntegrationsSettingsTab(IntegrationsSettings& integrations, QWidget* parent)
    : QWidget(parent), m_integrations(integrations), m_status(new StatusRow(this, StatusRow::Text::fixed)),
      m_connect(new QPushButton(QStringLiteral("Connect Consensus account"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_disconnect(new QPushButton(QStringLiteral("Disconnect"), this)), m_connectError(new StatusRow(this)),
      m_searchCaption(captionLabel({}, this)), m_keyInput(new QLineEdit(this)),
      m_saveKey(new QPushButton(QStringLiteral("Save to keyring"), this)),
      m_deleteKey(new QPushButton(QStringLiteral("Delete"), this)),
      m_keyFeedback(feedbackLabel(QStringLiteral("keyFeedback"), this)), m_baseUrl(new QLineEdit(this)),
      m_mcpBaseUrl(new QLineEdit(this)), m_addressFeedback(feedbackLabel(QStringLiteral("addressFeedback"), this)) {
    QVBoxLayout* layout = SettingsPage::scrollingColumn(this);

    auto* account = new QGroupBox(QStringLiteral("Consensus \u2014 research evidence"), this);
    auto* accountLayout = new QVBoxLayout(account);
    // The account's buttons beside its status, or on a line below where a narrow window leaves no room.
    auto* statusLine = new FlowLayout;
    m_status->setObjectName(QStringLiteral("connectionStatus"));
    statusLine->addWidget(m_status);
    // Items count from 0 in the order they are added, so 1 is the first of the buttons and the
    // status row at 0 stays outside the trailing part. Adding another widget before the buttons
    // would mean changing this number.
    statusLine->setTrailingFrom(1);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_cancel->setObjectName(QStringLiteral("cancelSignIn"));
    m_disconnect->setObjectName(QStringLiteral("disconnect"));
    m_disconnect->setIcon(QIcon::fromTheme(QStringLiteral("network-disconnect")));
    statusLine->addWidget(m_connect);
    statusLine->addWidget(m_cancel);
    statusLine->addWidget(m_disconnect);
    accountLayout->addLayout(statusLine);
    m_connectError->setObjectName(QStringLiteral("connectError"));
    accountLayout->addWidget(m_connectError);
    m_searchCaption->setObjectName(QStringLiteral("searchCaption"));
    accountLayout->addWidget(m_searchCaption);
    accountLayout->addWidget(captionLabel(IntegrationsSettings::planCaption(), account));
    layout->addWidget(account);

    auto* key = new QGroupBox(QStringLiteral("Consensus enterprise key (optional)"), this);
    auto* keyLayout = new QVBoxLayout(key);
    keyLayout->addWidget(captionLabel(IntegrationsSettings::enterpriseCaption(), key));
    m_keyInput->setObjectName(QStringLiteral("enterpriseKeyInput"));
    m_keyInput->setEchoMode(QLineEdit::Password);
    m_keyInput->setPlaceholderText(QStringLiteral("enterprise API key"));
    // This field has no label beside it, unlike the address fields in the form below, so its name
    // for a screen reader has to be given here.
    m_keyInput->setAccessibleName(QStringLiteral("Consensus enterprise key"));
    keyLayout->addWidget(m_keyInput);
    auto* keyButtons = new QHBoxLayout;
    m_saveKey->setObjectName(QStringLiteral("saveEnterpriseKey"));
    m_deleteKey->setObjectName(QStringLiteral("deleteEnterpriseKey"));
    m_deleteKey->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    keyButtons->addWidget(m_saveKey);
    keyButtons->addWidget(m_deleteKey);
    keyButtons->addStretch();
    keyLayout->addLayout(keyButtons);
    keyLayout->addWidget(m_keyFeedback);
    layout->addWidget(key);

    auto* addresses = new QGroupBox(QStringLiteral("Consensus service addresses"), this);
    auto* form = new QFormLayout(addresses);
    m_baseUrl->setObjectName(QStringLiteral("researchBaseUrl"));
    m_mcpBaseUrl->setObjectName(QStringLiteral("researchMcpBaseUrl"));
    for (QLineEdit* field : {m_baseUrl, m_mcpBaseUrl})
        field->setPlaceholderText(QStringLiteral("https://"));
    form->addRow(QStringLiteral("Sign-in address"), m_baseUrl);
    form->addRow(QStringLiteral("Search address"), m_mcpBaseUrl);
    // A row made of one widget spans both columns, which gives the message the full width of the
    // form.
    form->addRow(m_addressFeedback);
    layout->addWidget(addresses);
    layout->addStretch();

    // The three account actions go straight to `integrations`. No handler here touches the
    // buttons, so what they show depends on the state it reports and not on which button was
    // clicked.
    connect(m_connect, &QPushButton::clicked, &m_integrations, &IntegrationsSettings::connectAccount);
    connect(m_cancel, &QPushButton::clicked, &m_integrations, &IntegrationsSettings::cancelSignIn);
    connect(m_disconnect, &QPushButton::clicked, &m_integrations, &IntegrationsSettings::disconnectAccount);
    // The button must also follow the field when it is emptied by code: textChanged, unlike
    // textEdited, fires for clear() too, so Save goes grey after a key has been stored.
    connect(m_keyInput, &QLineEdit::textChanged, this, &IntegrationsSettingsTab::updateSaveButton);
    connect(m_saveKey, &QPushButton::clicked, this, [this] { m_integrations.saveEnterpriseKey(m_keyInput->text()); });
    connect(m_deleteKey, &QPushButton::clicked, &m_integrations, &IntegrationsSettings::deleteEnterpriseKey);
    // The typed key is cleared on keySaved and not on changed, so other state changes leave the
    // text in place and the user need not type it again.
    connect(&m_integrations, &IntegrationsSettings::keySaved, m_keyInput, &QLineEdit::clear);
    connect(&m_integrations, &IntegrationsSettings::changed, this, &IntegrationsSettingsTab::refresh);
    // editingFinished comes with Return or when the field loses focus, so a half-typed address is
    // not handed over at each keystroke.
    connect(m_baseUrl, &QLineEdit::editingFinished, this,
            [this] { m_integrations.setAddress(SettingsKeys::researchBaseUrl, m_baseUrl->text()); });
    connect(m_mcpBaseUrl, &QLineEdit::editingFinished, this,
            [this] { m_integrations.setAddress(SettingsKeys::researchMcpBaseUrl, m_mcpBaseUrl->text()); });
    // The address fields are loaded once, here, and refresh() leaves them alone; otherwise a state
    // change arriving in the middle of an edit would overwrite the typing. setText() does not emit
    // editingFinished, so loading does not write the addresses back.
    m_baseUrl->setText(m_integrations.address(SettingsKeys::researchBaseUrl));
    m_mcpBaseUrl->setText(m_integrations.address(SettingsKeys::researchMcpBaseUrl));
    // The connection to changed reports later changes only, so the first state has to be drawn by
    // hand.
    refresh();
}

// Only asks for the status to be read again. The tab itself is redrawn by refresh() when
// `integrations` emits changed.
void IntegrationsSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_integrations.refreshStatus();
}

// Redraws from the complete state and not from what changed, so it can run at any time and as
// often as needed. The account has three looks: Connect alone when signed out, a greyed "Waiting
// for browser…" with Cancel during sign-in, and Disconnect alone when connected.
void IntegrationsSettingsTab::refresh() {
    const bool connected = m_integrations.isConnected();
    const bool connecting = m_integrations.isConnecting();
    m_status->setLine(m_integrations.status());
    m_connect->setVisible(!connected);
    m_connect->setEnabled(!connecting);
    m_connect->setText(connecting ? QStringLiteral("Waiting for browser\u2026")
                                  : QStringLiteral("Connect Consensus account"));
    // Being connected wins over connecting: if both were true, Connect and Cancel would be hidden
    // and Disconnect would be the one button left.
    m_cancel->setVisible(!connected && connecting);
    m_disconnect->setVisible(connected);
    const QString error = asShownInTab(m_integrations.connectError(), tabTitle());
    // No error is passed as nullopt and not as a line with empty text, which would still carry the
    // warning symbol.
    m_connectError->setLine(error.isEmpty()
                                ? std::nullopt
                                : std::optional<StatusLine>(StatusLine{QStringLiteral("exclamationmark.triangle"),
                                                                       error, StatusLine::Tone::failure}));
    m_searchCaption->setText(m_integrations.searchCaption());

    // Save depends on isWritingKey() as well as on the typed text, so it has to be worked out
    // again here even though the user typed nothing.
    updateSaveButton();
    // Delete is hidden when there is no key to remove, but only greyed while a key is being
    // written, so it does not jump in and out of the row during a save.
    m_deleteKey->setVisible(m_integrations.hasEnterpriseKey());
    m_deleteKey->setEnabled(!m_integrations.isWritingKey());
    m_keyFeedback->setText(asShownInTab(m_integrations.keyFeedback(), tabTitle()));
    // An empty label would still take up a line in the layout, so it is hidden and not just
    // blanked.
    m_keyFeedback->setVisible(!m_integrations.keyFeedback().isEmpty());
    m_addressFeedback->setText(asShownInTab(m_integrations.addressFeedback(), tabTitle()));
    m_addressFeedback->setVisible(!m_integrations.addressFeedback().isEmpty());
}

void IntegrationsSettingsTab::updateSaveButton() {
    // Both conditions are needed: there must be something to save, and no other key write may be
    // under way.
    m_saveKey->setEnabled(!m_keyInput->text().isEmpty() && !m_integrations.isWritingKey());
}

} // namespace vantrel
