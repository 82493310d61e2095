// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/ui/PromptEditor.h"

#include "platform/ui/Caption.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ScreenFit.h"
#include "prompts/ui/PromptModelTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Edits a prompt through a draft: the fields are filled from it, each user change is written back
// to it at once, and saving hands its finished preset to the caller's handler. The draft, not the
// widgets, is the source of truth for the heading, for whether Save is allowed and for which model
// control is shown. Title and body edits refresh the heading and the Save button, and a provider
// choice rebuilds the model row. Cancelling needs no undo, since the changes live only in the
// draft.
QLabel* sectionHeader(const QString& text, QWidget* parent) {
    return plainLabel(text, parent, {.weight = QFont::DemiBold, .wraps = false});
}

} // namespace

// The arguments are taken by value and moved into the members, so the editor does not depend on
// the caller's objects. The work runs in a fixed order: fill the fields from the draft, lay them
// out, connect their signals, then bring the derived parts up to date. Filling before connecting
// matters, because some of the signals used also fire when code sets a value.
PromptEditor::PromptEditor(PromptPreset preset, QList<ModelChoice> localModelChoices, SaveHandler onSave,
                           QWidget* parent)
    : QDialog(parent), m_draft(std::move(preset), promptModelTable(std::move(localModelChoices))),
      m_onSave(std::move(onSave)), m_heading(new QLabel(this)), m_title(new QLineEdit(this)),
      m_description(new QLineEdit(this)), m_tags(new QPlainTextEdit(this)), m_body(new QPlainTextEdit(this)),
      m_provider(new QComboBox(this)), m_modelLabel(new QLabel(QStringLiteral("Model"), this)),
      m_model(new QComboBox(this)), m_fixedModel(captionLabel(QString(), this)),
      m_default(new QCheckBox(QStringLiteral("Use as default"), this)),
      m_chunking(new QCheckBox(QStringLiteral("Allow chunking on-device for long transcripts"), this)),
      m_save(new QPushButton(QStringLiteral("Save"), this)) {
    setObjectName(QStringLiteral("promptEditor"));
    setWindowTitle(QStringLiteral("Prompt"));
    setModal(true);
    setMinimumSize(540, 560);
    keepWithinScreen(this);

    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setTextFormat(Qt::PlainText);
    QFont headingFont = m_heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);

    // The section headers above the fields are plain labels: each field carries its name itself.
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setPlaceholderText(QStringLiteral("e.g. Clinical polish"));
    m_title->setText(m_draft.preset().title);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->setPlaceholderText(QStringLiteral("Short context shown in the picker"));
    m_description->setText(m_draft.descriptionText());
    m_tags->setObjectName(QStringLiteral("tags"));
    m_tags->setAccessibleName(QStringLiteral("Tags"));
    m_tags->setPlainText(m_draft.tagsText());
    m_tags->setFixedHeight(72); // a few lines; the system prompt takes the room
    // Tab moves on to the next field instead of typing a tab character, so keyboard users are not
    // caught in the multi-line fields.
    m_tags->setTabChangesFocus(true);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setAccessibleName(QStringLiteral("System prompt"));
    m_body->setPlainText(m_draft.preset().body);
    m_body->setMinimumHeight(180);
    m_body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_body->setTabChangesFocus(true);

    m_provider->setObjectName(QStringLiteral("provider"));
    m_provider->setAccessibleName(QStringLiteral("Provider"));
    // Each entry shows the row's label and carries its value as item data. The data is what the
    // draft reads and writes, so a label can be reworded without touching stored presets.
    for (const PromptDraft::ProviderRow& row : PromptDraft::providerRows())
        m_provider->addItem(row.label, row.value);
    // A stored back end that is not one of ours matches no row.
    m_provider->setCurrentIndex(m_provider->findData(m_draft.providerValue()));
    m_model->setObjectName(QStringLiteral("model"));
    m_model->setAccessibleName(QStringLiteral("Model"));
    m_fixedModel->setObjectName(QStringLiteral("fixedModel"));
    m_default->setObjectName(QStringLiteral("isDefault"));
    m_default->setChecked(m_draft.preset().isDefault);
    m_chunking->setObjectName(QStringLiteral("chunking"));
    m_chunking->setChecked(m_draft.isChunkingAllowed());

    // The input fields were created as children of the dialog; adding them to this layout moves
    // them into the form, so that they scroll with it. The heading and the buttons stay outside
    // and remain in view.
    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(6);
    formLayout->addWidget(sectionHeader(QStringLiteral("Title"), form));
    formLayout->addWidget(m_title);
    formLayout->addSpacing(8);
    formLayout->addWidget(sectionHeader(QStringLiteral("Description (optional)"), form));
    formLayout->addWidget(m_description);
    formLayout->addSpacing(8);
    formLayout->addWidget(sectionHeader(QStringLiteral("Tags"), form));
    formLayout->addWidget(m_tags);
    formLayout->addWidget(captionLabel(QStringLiteral("One tag per line. Used for grouping in the picker."), form));
    formLayout->addSpacing(8);
    formLayout->addWidget(sectionHeader(QStringLiteral("System prompt"), form));
    // The body has the only stretch factor in the form, so extra height in a tall window goes to
    // the system prompt.
    formLayout->addWidget(m_body, 1);
    formLayout->addSpacing(8);
    formLayout->addWidget(sectionHeader(QStringLiteral("Backend (optional)"), form));
    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(new QLabel(QStringLiteral("Provider"), form));
    providerRow->addWidget(m_provider, 1);
    formLayout->addLayout(providerRow);
    auto* modelRow = new QHBoxLayout;
    modelRow->addWidget(m_modelLabel);
    modelRow->addWidget(m_model, 1);
    formLayout->addLayout(modelRow);
    formLayout->addWidget(m_fixedModel);
    formLayout->addWidget(
        captionLabel(QStringLiteral("Overrides the global Enhancement Backend for this prompt only. "
                                    "Leave on \u201cUse Settings default\u201d to follow the LLM tab."),
                     form));
    formLayout->addSpacing(8);
    formLayout->addWidget(m_default);
    formLayout->addWidget(m_chunking);
    formLayout->addWidget(captionLabel(
        QStringLiteral("Only enable for cleanup / formatting / proofreading prompts. Splits the transcript at sentence "
                       "boundaries and concatenates outputs \u2014 unsafe for prompts that summarize or extract "
                       "structured data, since each chunk loses the context of the others."),
        form));
    auto* scroller = new QScrollArea(this);
    scroller->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    scroller->setFrameShape(QFrame::NoFrame);
    // The form follows the width of the viewport and grows to fill its height. When it needs more
    // height than there is, it scrolls vertically.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(form);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    m_save->setObjectName(QStringLiteral("save"));
    // Return in a text field must not save: only Ctrl+Return does.
    cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(m_heading);
    layout->addWidget(scroller, 1);
    layout->addLayout(buttons);

    // textEdited fires for typing but not for setText(), so only the user's changes reach the
    // draft. The title takes part in the refresh because the heading and the Save button may
    // depend on it.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.setTitle(text);
        refresh();
    });
    connect(m_description, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_draft.setDescriptionText(text); });
    // QPlainTextEdit has no signal for user edits alone, so this one also fires when code sets the
    // text. The stored tags were set before this connection and are not written back on opening.
    connect(m_tags, &QPlainTextEdit::textChanged, this, [this] { m_draft.setTagsText(m_tags->toPlainText()); });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.setBody(m_body->toPlainText());
        refresh();
    });
    // activated fires only when the user picks an entry. The draft takes the new provider first,
    // because showModelRow() reads the draft to decide what to show.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        m_draft.chooseProvider(m_provider->itemData(index).toString());
        showModelRow();
    });
    // Refilling the list in showModelRow() moves the current index but does not emit activated, so
    // a rebuild cannot overwrite the model in the draft.
    connect(m_model, &QComboBox::activated, this,
            [this](int index) { m_draft.chooseModel(m_model->itemData(index).toString()); });
    connect(m_default, &QCheckBox::toggled, this, [this](bool on) { m_draft.setDefault(on); });
    connect(m_chunking, &QCheckBox::toggled, this, [this](bool on) { m_draft.setChunkingAllowed(on); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &PromptEditor::save);
    // Return and the keypad's Enter are different keys in Qt, so each needs a shortcut of its own.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &PromptEditor::save);

    // Nothing has set the heading, the Save button's state or the model row so far; these two
    // calls give them their first values.
    showModelRow();
    refresh();
}

// The shortcuts and outside callers reach this without the button, so its disabled state is not
// enough and the draft is asked again. The handler is optional, and calling an empty std::function
// would throw. It runs before accept(), so the preset is handed over before the dialog reports
// that it was accepted.
void PromptEditor::save() {
    if (!m_draft.canSave())
        return;
    if (m_onSave)
        m_onSave(m_draft.finished());
    accept();
}

void PromptEditor::refresh() {
    m_heading->setText(m_draft.heading());
    m_save->setEnabled(m_draft.canSave());
}

// Shows the model list, the caption for a fixed model, or neither, as the draft's row kind asks.
// The label and the list are shown and hidden together.
void PromptEditor::showModelRow() {
    const PromptDraft::ModelRow row = m_draft.modelRow();
    const bool picker = row == PromptDraft::ModelRow::picker;
    // Entries of the provider chosen before must not remain. For a kind other than the picker the
    // list stays empty as well as hidden.
    m_model->clear();
    if (picker) {
        // The entry for the default comes first, ahead of the offered models: with two choices the
        // list has three entries, the default at index 0 and the models at 1 and 2.
        m_model->addItem(QStringLiteral("Use Settings default"), QString());
        for (const ModelChoice& choice : m_draft.modelChoices()) {
            const ModelOption option = modelOptionLabel(choice);
            m_model->addItem(option.text, option.value);
        }
        // A stored model that its back end does not offer matches no row, and is kept unless another is picked.
        m_model->setCurrentIndex(m_model->findData(m_draft.modelValue()));
    }
    m_model->setVisible(picker);
    m_modelLabel->setVisible(picker);
    m_fixedModel->setText(m_draft.fixedModelCaption());
    m_fixedModel->setVisible(row == PromptDraft::ModelRow::fixedModelCaption);
}

} // namespace vantrel
