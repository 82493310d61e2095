// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/CloudKeyBox.h"

#include "platform/ui/Caption.h"
#include "platform/ui/FlowLayout.h"
#include "settings/CloudKeySection.h"
#include "settings/ui/SettingsPage.h"
#include "settings/ui/StatusRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

// Shows one cloud key's entry field, buttons and messages, and leaves the work to the
// CloudKeySection. Clicks call its save, remove or test; its changed signal brings control back to
// refresh, which redraws everything from the section's current state. The box holds just a
// reference, so the section must outlive it.
CloudKeyBox::CloudKeyBox(const QString& title, const QString& placeholder, CloudKeySection& section, QWidget* parent)
    : QGroupBox(title, parent), m_section(section), m_input(new QLineEdit(this)),
      m_save(new QPushButton(QStringLiteral("Save to keyring"), this)),
      m_delete(new QPushButton(QStringLiteral("Delete"), this)),
      m_test(new QPushButton(QStringLiteral("Test key"), this)), m_testing(new QProgressBar(this)),
      m_status(new StatusRow(this)), m_feedback(captionLabel({}, this)), m_confirmation(captionLabel({}, this)),
      m_stored(captionLabel({}, this)) {
    auto* layout = new QVBoxLayout(this);
    m_input->setObjectName(QStringLiteral("keyInput"));
    m_input->setEchoMode(QLineEdit::Password);
    m_input->setPlaceholderText(placeholder);
    m_input->setAccessibleName(title);
    layout->addWidget(m_input);
    // The field never shows the stored key: this line says whether there is one, beside its Delete below.
    m_stored->setObjectName(QStringLiteral("keyStored"));
    layout->addWidget(m_stored);

    // Save and Delete at the left, the test at the right; in a narrow box the test goes to a line below.
    auto* buttons = new FlowLayout;
    m_save->setObjectName(QStringLiteral("saveKey"));
    m_delete->setObjectName(QStringLiteral("deleteKey"));
    m_delete->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    m_test->setObjectName(QStringLiteral("testKey"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_delete);
    m_testing->setObjectName(QStringLiteral("testProgress"));
    m_testing->setRange(0, 0); // runs until the test answers
    m_testing->setTextVisible(false);
    m_testing->setFixedSize(48, 10);
    buttons->addWidget(m_testing);
    buttons->addWidget(m_test);
    // Positions count from 0 in the order added: Save, Delete, progress bar, Test. Trailing from 2
    // keeps the bar beside Test; a button added before them shifts this number.
    buttons->setTrailingFrom(2);
    layout->addLayout(buttons);

    m_status->setObjectName(QStringLiteral("keyStatus"));
    layout->addWidget(m_status);
    m_feedback->setObjectName(QStringLiteral("keyFeedback"));
    QPalette palette = m_feedback->palette();
    // Error text takes the failure tone through the label's own palette, so the other captions
    // keep their colour.
    palette.setColor(QPalette::WindowText, SettingsPage::toneColor(StatusLine::Tone::failure));
    m_feedback->setPalette(palette);
    // Makes the label draw with WindowText, the role just recoloured; under another role the
    // failure colour would not show.
    m_feedback->setForegroundRole(QPalette::WindowText);
    layout->addWidget(m_feedback);
    m_confirmation->setObjectName(QStringLiteral("keyConfirmation"));
    layout->addWidget(m_confirmation);

    // Typing matters to refresh because Save depends on whether the field is empty.
    connect(m_input, &QLineEdit::textChanged, this, &CloudKeyBox::refresh);
    connect(m_save, &QPushButton::clicked, this, [this] { m_section.save(m_input->text()); });
    connect(m_delete, &QPushButton::clicked, this, [this] { m_section.remove(); });
    connect(m_test, &QPushButton::clicked, this, [this] { m_section.test(); });
    connect(&m_section, &CloudKeySection::changed, this, &CloudKeyBox::refresh);
    // The typed key is cleared on saved, not on the click, so it stays in the field until the
    // section reports success. Clearing it fires textChanged, and refresh then disables Save.
    connect(&m_section, &CloudKeySection::saved, m_input, &QLineEdit::clear);
    refresh();
}

// Goes in at the end of the layout, so captions appear below the confirmation line in the order
// they are added.
void CloudKeyBox::addCaption(const QString& text) { layout()->addWidget(captionLabel(text, this)); }

// Derives every control from the section and the input, keeping no state of its own, so it can run
// at any time and in any order of signals.
void CloudKeyBox::refresh() {
    const bool writing = m_section.isWriting();
    // A write in progress disables all three buttons, so a second write or a test cannot be
    // started from here meanwhile. A running test disables only Test; Save still needs text in the
    // field.
    m_save->setEnabled(!m_input->text().isEmpty() && !writing);
    m_delete->setEnabled(!writing);
    m_test->setEnabled(!m_section.isTesting() && !writing);
    m_test->setText(m_section.isTesting() ? QStringLiteral("Testing\u2026") : QStringLiteral("Test key"));
    m_testing->setVisible(m_section.isTesting());
    m_status->setLine(m_section.status());
    // No stored text hides the line altogether instead of leaving an empty row.
    const std::optional<QString> stored = m_section.storedText();
    m_stored->setText(stored.value_or(QString()));
    m_stored->setVisible(stored.has_value());
    m_feedback->setText(m_section.feedback());
    // Feedback and confirmation are each hidden while empty, so they take no space in the layout.
    m_feedback->setVisible(!m_section.feedback().isEmpty());
    m_confirmation->setText(m_section.confirmation());
    m_confirmation->setVisible(!m_section.confirmation().isEmpty());
}

} // namespace vantrel
