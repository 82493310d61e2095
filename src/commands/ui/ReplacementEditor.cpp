// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/ui/ReplacementEditor.h"

#include "commands/SpacesAndTabs.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TabAwareTextEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vantrel {

// Loads one replacement into form fields and writes them back into the same copy, m_replacement,
// only in save(), so whatever has no field here keeps the value it came with. A change of the
// target runs refresh(), which switches the Save button, and save() reads that button's state as
// its own check, so click and shortcut obey one rule. The handler runs before accept() closes the
// dialog.
ReplacementEditor::ReplacementEditor(Purpose purpose, TextReplacement replacement, SaveHandler onSave, QWidget* parent)
    : QDialog(parent), m_replacement(std::move(replacement)), m_onSave(std::move(onSave)),
      m_title(new QLabel(title(purpose), this)), m_target(new QLineEdit(m_replacement.targetText, this)),
      m_terms(new TabAwareTextEdit(TabAwareTextEdit::TabKey::movesFocus, this)),
      m_description(new QLineEdit(m_replacement.description.value_or(QString()), this)),
      m_enabled(new QCheckBox(QStringLiteral("Enabled"), this)) {
    setObjectName(QStringLiteral("replacementEditor"));
    setWindowTitle(title(purpose));
    setMinimumSize(480, 440);
    keepWithinScreen(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_target->setObjectName(QStringLiteral("target"));
    m_target->setPlaceholderText(QStringLiteral("Replacement text"));
    m_terms->setObjectName(QStringLiteral("sourceTerms"));
    // The line feed is also what termsFromText() splits at on saving, so the separator must stay
    // the same in both places.
    m_terms->setPlainText(m_replacement.sourceTerms.join(u'\n'));
    m_terms->setMinimumHeight(100);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setPlaceholderText(QStringLiteral("e.g. Medical abbreviation"));
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(m_replacement.enabled);

    auto* note =
        new QLabel(QStringLiteral("One phrase per line. Each phrase will be substituted with the target text."), this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(QStringLiteral("Target"), m_target);
    form->addRow(QStringLiteral("Source terms"), m_terms);
    form->addRow(QString(), note);
    form->addRow(QStringLiteral("Description (optional)"), m_description);
    form->addRow(QString(), m_enabled);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancel"));
    // refresh() and save() both read m_save, so neither may run before this line.
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setDefault(true);
    m_save->setToolTip(QStringLiteral("Save (Ctrl+Return)"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);

    // Only the target is watched, because no other field decides whether Save is enabled.
    connect(m_target, &QLineEdit::textChanged, this, &ReplacementEditor::refresh);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ReplacementEditor::save);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, this, &ReplacementEditor::save);
    // The target was filled before its signal was connected, so the first button state is worked
    // out here.
    refresh();
}

// Keeps the order of the lines and any duplicates: " bp ", an empty line and "hr" give "bp" and
// "hr".
QStringList ReplacementEditor::termsFromText(const QString& text) {
    QStringList terms;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString term = SpacesAndTabs::trimmed(line);
        // SkipEmptyParts drops only lines without a character; a line of two spaces gets this far
        // and is empty once trimmed.
        if (!term.isEmpty())
            terms.append(term);
    }
    return terms;
}

// Static, so the constructor can call it while its members are still being initialised.
QString ReplacementEditor::title(Purpose purpose) {
    return purpose == Purpose::add ? QStringLiteral("New Text Replacement") : QStringLiteral("Edit Text Replacement");
}

void ReplacementEditor::save() {
    // The shortcut does not go through the button, so a blank target is stopped here, with the
    // dialog left open and the copy unchanged.
    if (!m_save->isEnabled())
        return;
    // Stored as typed: trimming serves only the blank check, so " mg " keeps its spaces.
    m_replacement.targetText = m_target->text();
    m_replacement.sourceTerms = termsFromText(m_terms->toPlainText());
    const QString description = m_description->text();
    // An empty field means no description, the reverse of value_or() in the constructor.
    m_replacement.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    m_replacement.enabled = m_enabled->isChecked();
    // Calling an empty std::function throws, so without a handler the dialog just closes.
    if (m_onSave)
        m_onSave(m_replacement);
    accept();
}

// Source terms are not checked, so a replacement without any can be saved.
void ReplacementEditor::refresh() { m_save->setEnabled(!SpacesAndTabs::trimmed(m_target->text()).isEmpty()); }

} // namespace vantrel
