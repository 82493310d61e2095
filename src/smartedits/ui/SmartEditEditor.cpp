// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/ui/SmartEditEditor.h"

#include "platform/ui/Caption.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ScreenFit.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Builds the modal sheet for one smart edit and keeps every field in step with a working copy held
// in m_model. The constructor fills the widgets from the model first and connects them afterwards,
// so filling them writes nothing back. From then on each change goes straight into the model, and
// save() needs to read no widget. Blocks whose optional content is absent are left out of the
// column. The result leaves only through the handler called in save().
constexpr QSize sheetSize(460, 520);

QLabel* heading(const QString& text, QWidget* parent) {
    return plainLabel(text, parent,
                      {.pointSize = 10, .weight = QFont::DemiBold, .wraps = false, .role = QPalette::PlaceholderText});
}

/// A block of the column: its heading, `spacing` points above its content.
QVBoxLayout* block(QVBoxLayout* column, const QString& title, QWidget* parent, int spacing = 6) {
    auto* content = new QVBoxLayout;
    content->setSpacing(spacing);
    content->addWidget(heading(title, parent));
    // Adding the layout to the column hands its heading over to the widget the column lays out.
    // What a caller adds to the returned layout later moves there too, so the fields scroll with
    // the form although they are created with the dialog as parent.
    column->addLayout(content);
    return content;
}

} // namespace

SmartEditEditor::SmartEditEditor(SmartEdit edit, const QList<PromptPreset>& prompts, SaveHandler onSave,
                                 QWidget* parent)
    : QDialog(parent), m_model(std::move(edit)), m_onSave(std::move(onSave)), m_name(new QLineEdit(this)),
      m_scope(new QComboBox(this)), m_save(new QPushButton(QStringLiteral("Save"), this)) {
    setObjectName(QStringLiteral("smartEditEditor"));
    setWindowTitle(QStringLiteral("Edit SmartEdit"));
    setModal(true);
    setFixedSize(sheetSize);
    keepWithinScreen(this);
    // The fields scroll where the screen is too small for them; the buttons stay under them.
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 8);
    column->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Edit SmartEdit"), this);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    column->addWidget(title);

    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    // Set before textChanged is connected below, which is why the state of Save has to be worked
    // out once more at the end of the constructor.
    m_name->setText(m_model.name);
    block(column, QStringLiteral("NAME"), this)->addWidget(m_name);

    if (const std::optional<QString> summary = m_model.whatItDoes()) {
        QVBoxLayout* content = block(column, QStringLiteral("WHAT IT DOES"), this);
        auto* rule = new QLabel(*summary, this);
        rule->setObjectName(QStringLiteral("ruleSummary"));
        // Plain text, so characters such as "<" in the summary appear as typed and are not read as
        // markup.
        rule->setTextFormat(Qt::PlainText);
        rule->setWordWrap(true);
        QFont font = rule->font();
        font.setPointSizeF(12);
        rule->setFont(font);
        rule->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 20); border-radius: 6px; padding: 8px;"));
        content->addWidget(rule);
        auto* note = captionLabel(QStringLiteral("The rule itself comes from the text you selected. To change it, "
                                                 "capture a new SmartEdit and delete this one."),
                                  this);
        QFont small = note->font();
        small.setPointSizeF(10);
        note->setFont(small);
        content->addWidget(note);
    }

    // m_instruction stays null when the model shows no instruction, so code that uses it outside
    // this branch must check it first.
    if (m_model.showsInstruction()) {
        m_instruction = new QPlainTextEdit(m_model.directiveText, this);
        m_instruction->setObjectName(QStringLiteral("instruction"));
        m_instruction->setFixedHeight(64);
        // Tab moves on to the next field and does not insert a tab character.
        m_instruction->setTabChangesFocus(true);
        QFont font = m_instruction->font();
        font.setPointSizeF(12);
        m_instruction->setFont(font);
        m_instruction->setStyleSheet(
            QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 64); border-radius: 6px; }"));
        block(column, QStringLiteral("INSTRUCTION FOR THE MODEL"), this)->addWidget(m_instruction);
        connect(m_instruction, &QPlainTextEdit::textChanged, this,
                [this] { m_model.directiveText = m_instruction->toPlainText(); });
    }

    m_scope->setObjectName(QStringLiteral("scope"));
    m_scope->setAccessibleName(QStringLiteral("Applies to"));
    // Each item carries the scope value as its data next to the visible label; findData() and the
    // handler below work on that value, never on the label.
    for (const SmartEditEditorModel::ScopeChoice& choice : SmartEditEditorModel::scopeChoices(prompts))
        m_scope->addItem(choice.label, choice.value);
    // A prompt that has left the library matches no item: nothing is selected and the scope stays.
    m_scope->setCurrentIndex(m_scope->findData(m_model.scopeSelection));
    block(column, QStringLiteral("APPLIES TO"), this)->addWidget(m_scope);
    // activated comes only from a choice by the user, not from setCurrentIndex() above, so a scope
    // without an item survives until another one is picked.
    connect(m_scope, &QComboBox::activated, this,
            [this](int index) { m_model.scopeSelection = m_scope->itemData(index).toString(); });

    if (const std::optional<QString> example = m_model.learnedFrom()) {
        auto* learned = new QLabel(*example, this);
        learned->setObjectName(QStringLiteral("learnedFrom"));
        learned->setTextFormat(Qt::PlainText);
        learned->setWordWrap(true);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(11);
        learned->setFont(mono);
        learned->setForegroundRole(QPalette::PlaceholderText);
        block(column, QStringLiteral("LEARNED FROM"), this, 4)->addWidget(learned);
    }

    // Takes up spare height, so the blocks stay together at the top when few of them are shown.
    column->addStretch(1);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    // The form follows the width of the viewport, which lets the wrapped labels break their lines
    // there. With the horizontal bar off, a wider form would be cut off.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(form);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 20);
    outer->setSpacing(8);
    outer->addWidget(scroller, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise. Without this, Enter would
    // cancel while Cancel has the focus; now it goes to Save.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    // Only the name refreshes Save here; changes of instruction or scope update the model alone.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.name = text;
        m_save->setEnabled(m_model.canSave());
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SmartEditEditor::save);
    m_save->setEnabled(m_model.canSave());
}

// Checks canSave() again because the method is public and can be called without the button. The
// handler gets the edited copy while the dialog is still open, and accept() closes it afterwards.
// An empty handler is skipped, since calling an empty std::function throws.
void SmartEditEditor::save() {
    if (!m_model.canSave())
        return;
    if (m_onSave)
        m_onSave(m_model.edited());
    accept();
}

} // namespace vantrel
