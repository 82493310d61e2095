// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/LLMSettingsTab.h"

#include "core/KeychainAccounts.h"
#include "platform/ui/Caption.h"
#include "platform/ui/SymbolIcon.h"
#include "session/SessionStore.h"
#include "settings/CloudKeySection.h"
#include "settings/CloudKeyTesters.h"
#include "settings/LLMBackendView.h"
#include "settings/ModelChoices.h"
#include "settings/ui/CloudKeyBox.h"
#include "settings/ui/SettingsPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Creates a drop-down and fills it, without choosing a row to match the session; refresh() does
// that once the whole tab has been built.
QComboBox* modelPicker(const QString& objectName, const QList<ModelChoice>& choices, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(objectName);
    SettingsPage::addModelOptions(picker, choices);
    return picker;
}

} // namespace

// `deps.session` and `deps.settings` are dereferenced at once, so neither may be null although
// both default to null. `systemModelAvailability` must hold a function too, because refresh()
// calls it before the constructor ends and an empty std::function throws. Members are initialised
// in the order the header declares them: m_settings has to stay ahead of m_bedrockKey and
// m_localModel, which are built from it.
LLMSettingsTab::LLMSettingsTab(Dependencies deps, QWidget* parent)
    : QWidget(parent), m_session(*deps.session), m_settings(*deps.settings),
      m_systemModelAvailability(std::move(deps.systemModelAvailability)),
      m_openRouterKey(new CloudKeySection(QString(KeychainAccounts::llmApiKey), deps.keychain,
                                          CloudKeyTesters::openRouter(deps.openRouterOrigin), this)),
      m_bedrockKey(new CloudKeySection(QString(KeychainAccounts::bedrockApiKey), deps.keychain,
                                       CloudKeyTesters::bedrock(m_settings), this)),
      m_backend(new QComboBox(this)),
      m_localModel(modelPicker(QStringLiteral("localModel"), LocalModelSpec::modelChoices(m_settings), this)),
      m_backendCaption(captionLabel({}, this)),
      m_bedrockModel(modelPicker(QStringLiteral("bedrockModel"), bedrockModelChoices(), this)),
      m_openRouterModel(modelPicker(QStringLiteral("openRouterModel"), openRouterModelChoices(), this)) {
    QVBoxLayout* layout = SettingsPage::scrollingColumn(this);

    auto* backend = new QGroupBox(QStringLiteral("Enhancement Backend"), this);
    // Kept as a member because refresh() hides and shows a whole row of this form; the other two
    // forms are never changed after they are built.
    m_backendForm = new QFormLayout(backend);
    // A long model name or a large font puts a label above its drop-down rather than pushing it past the edge.
    m_backendForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_backend->setObjectName(QStringLiteral("backend"));
    // Each row carries its provider's raw value as item data. Both directions, the pick handler
    // and refresh(), go through that value and not the row number, so the order of the list can
    // change without breaking the selection.
    for (EnhanceProviderID provider : allEnhanceProviderIDs)
        m_backend->addItem(symbolIcon(LLMBackendView::symbol(provider)), displayName(provider), rawValue(provider));
    // A drop-down without a name of its own reads as its current value: each is named as its row's label.
    m_backend->setAccessibleName(QStringLiteral("Backend"));
    m_localModel->setAccessibleName(QStringLiteral("On-device model"));
    m_bedrockModel->setAccessibleName(QStringLiteral("Bedrock model"));
    m_openRouterModel->setAccessibleName(QStringLiteral("OpenRouter model"));
    m_backendForm->addRow(QStringLiteral("Backend"), m_backend);
    m_backendForm->addRow(QStringLiteral("On-device model"), m_localModel);
    m_backendCaption->setObjectName(QStringLiteral("backendCaption"));
    m_backendForm->addRow(m_backendCaption);
    layout->addWidget(backend);

    auto* bedrock = new QGroupBox(QStringLiteral("AWS Bedrock (Australia)"), this);
    auto* bedrockForm = new QFormLayout(bedrock);
    bedrockForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    bedrockForm->addRow(QStringLiteral("Model"), m_bedrockModel);
    bedrockForm->addRow(captionLabel(LLMBackendView::bedrockCaption(), bedrock));
    layout->addWidget(bedrock);

    auto* openRouter = new QGroupBox(QStringLiteral("OpenRouter Model"), this);
    auto* openRouterForm = new QFormLayout(openRouter);
    openRouterForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    openRouterForm->addRow(QStringLiteral("Model"), m_openRouterModel);
    openRouterForm->addRow(captionLabel(LLMBackendView::openRouterCaption(), openRouter));
    layout->addWidget(openRouter);

    // The box is only the view of the key: the section it is given was created in the initialiser
    // list, is a child of this tab and is also what openRouterKey() hands out.
    auto* openRouterKey = new CloudKeyBox(QStringLiteral("OpenRouter API Key"), QStringLiteral("sk-or-v1-\u2026"),
                                          *m_openRouterKey, this);
    openRouterKey->setObjectName(QStringLiteral("openRouterKeyBox"));
    openRouterKey->addCaption(QStringLiteral("Kept encrypted in the desktop keyring (Secret Service) under "
                                             "com.vantrel.macos / llm-api-key."));
    layout->addWidget(openRouterKey);
    // A box's title never wraps: it stays short, and the caption names the back end the key is for.
    auto* bedrockKey = new CloudKeyBox(QStringLiteral("Internal / enterprise key (optional)"),
                                       QStringLiteral("vbk-\u2026"), *m_bedrockKey, this);
    bedrockKey->setObjectName(QStringLiteral("bedrockKeyBox"));
    bedrockKey->addCaption(QStringLiteral("The key the AWS Bedrock (Australia) back end presents to its proxy. Kept "
                                          "encrypted in the desktop keyring (Secret Service) under "
                                          "com.vantrel.macos / bedrock-api-key."));
    layout->addWidget(bedrockKey);
    layout->addStretch();

    // activated fires when the user picks a row, not when code calls setCurrentIndex(). That keeps
    // refresh() from writing its own selection back into the session. A raw value that matches no
    // provider is ignored, and the session keeps its choice.
    connect(m_backend, &QComboBox::activated, this, [this](int row) {
        if (const std::optional<EnhanceProviderID> provider =
                enhanceProviderFromRawValue(m_backend->itemData(row).toString()))
            m_session.setSelectedEnhanceProviderId(*provider);
    });
    // The model pickers write to the session alone and leave the rest of the tab as it is; the
    // caption and the enabled states follow when the session reports the field as changed.
    connect(m_localModel, &QComboBox::activated, this,
            [this](int row) { m_session.setSelectedLocalModelId(m_localModel->itemData(row).toString()); });
    connect(m_bedrockModel, &QComboBox::activated, this,
            [this](int row) { m_session.setSelectedBedrockModelId(m_bedrockModel->itemData(row).toString()); });
    connect(m_openRouterModel, &QComboBox::activated, this,
            [this](int row) { m_session.setSelectedModelId(m_openRouterModel->itemData(row).toString()); });
    // The session reports many fields through this one signal. Only the four shown in this tab
    // lead to a redraw, so activity such as a running recording does not refill it. A choice made
    // elsewhere in the app arrives by the same path.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        using Field = SessionStore::Field;
        if (field == Field::selectedEnhanceProviderId || field == Field::selectedLocalModelId ||
            field == Field::selectedBedrockModelId || field == Field::selectedModelId)
            refresh();
    });
    refresh();
}

// Nothing here signals a change in the system model's availability, so it is asked for again on
// each showing; the session's own fields are already followed through fieldChanged.
void LLMSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// Copies the session's choices into the controls. It writes nothing to the session, so it is fine
// to call from the session's own signal.
void LLMSettingsTab::refresh() {
    const EnhanceProviderID selected = m_session.selectedEnhanceProviderId();
    // The stored id is resolved to a model first, and both the caption and the picker use the
    // result. Selecting the raw stored id below instead could leave the picker and the caption on
    // different models.
    const LocalModelSpec localModel = LocalModelSpec::resolve(m_session.selectedLocalModelId(), m_settings);
    // The back end, the local model and the availability decide together on the caption and on
    // which pickers are usable; this method only applies the answer.
    const LLMBackendView view = LLMBackendView::of(selected, localModel, m_systemModelAvailability());
    m_backend->setCurrentIndex(m_backend->findData(rawValue(selected)));
    // Hiding the row through the form takes its "On-device model" label away as well; hiding just
    // the drop-down would be a second state to keep in step with it.
    m_backendForm->setRowVisible(m_localModel, view.showsLocalModelPicker);
    SettingsPage::selectModel(m_localModel, localModel.id);
    m_backendCaption->setText(view.caption);
    // The two cloud pickers show their stored model even while disabled, so the user can see what
    // a back end would use before switching to it.
    SettingsPage::selectModel(m_bedrockModel, m_session.selectedBedrockModelId());
    m_bedrockModel->setEnabled(view.bedrockPickerEnabled);
    SettingsPage::selectModel(m_openRouterModel, m_session.selectedModelId());
    m_openRouterModel->setEnabled(view.openRouterPickerEnabled);
}

} // namespace vantrel
