// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/ClinicianProfileSettingsTab.h"

#include "platform/ui/Caption.h"
#include "platform/ui/UnsavedChangeNotice.h"
#include "settings/ui/SettingsPage.h"
#include "store/ClinicianProfileStore.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

// Builds the profile form and keeps three things in step with each edit: the draft, which saves
// itself, the look of an empty field and the letterhead preview. Single-line fields share
// addLineField, which binds a line edit to a profile member; the address is wired by hand because
// it spans lines and resizes. The preview is rebuilt from the draft, not from the widgets, so a
// handler must set the draft before it calls refreshPreview.
constexpr int addressMinLines = 2;
// Bounds the visible height in fitAddressHeight, not the length of the address.
constexpr int addressMaxLines = 4;

/// The examples an empty field shows are in the secondary colour, which keeps its contrast and so looks close to
/// real text: an empty field draws in italics, so "Dr" stored in Title reads as what it is.
void italicWhileEmpty(QWidget* field, bool empty) {
    QFont font = field->font();
    // Already in the right style: skips a needless font change on each keystroke that leaves the
    // field empty or filled as before.
    if (font.italic() == empty)
        return;
    font.setItalic(empty);
    field->setFont(font);
}

} // namespace

ClinicianProfileSettingsTab::ClinicianProfileSettingsTab(ClinicianProfileStore& store, QWidget* parent)
    : QWidget(parent), m_draft(store), m_address(new QPlainTextEdit(this)), m_preview(new QLabel(this)) {
    QVBoxLayout* layout = SettingsPage::scrollingColumn(this);
    layout->addWidget(new UnsavedChangeNotice(store.saving(), this));

    auto* about = new QGroupBox(QStringLiteral("About You"), this);
    auto* aboutForm = new QFormLayout(about);
    addLineField(aboutForm, QStringLiteral("Title"), &ClinicianProfile::title, QStringLiteral("Dr"),
                 QStringLiteral("title"));
    addLineField(aboutForm, QStringLiteral("Name"), &ClinicianProfile::name, QStringLiteral("Jane Citizen"),
                 QStringLiteral("name"));
    addLineField(aboutForm, QStringLiteral("Credentials"), &ClinicianProfile::postNominals,
                 QStringLiteral("MBBS FRACP"), QStringLiteral("postNominals"));
    addLineField(aboutForm, QStringLiteral("Specialty / role"), &ClinicianProfile::specialty,
                 QStringLiteral("Consultant Nephrologist"), QStringLiteral("specialty"));
    layout->addWidget(about);

    auto* practice = new QGroupBox(QStringLiteral("Practice"), this);
    auto* practiceForm = new QFormLayout(practice);
    addLineField(practiceForm, QStringLiteral("Practice / clinic"), &ClinicianProfile::practiceName,
                 QStringLiteral("Riverside Renal Clinic"), QStringLiteral("practiceName"));
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setPlaceholderText(QStringLiteral("12 Example St, Sydney NSW 2000"));
    // Tab moves on to the next field, as in the line edits, and does not put a tab character into
    // the address.
    m_address->setTabChangesFocus(true);
    // Filled before textChanged is connected, so loading the stored address does not run the save
    // handler.
    m_address->setPlainText(m_draft.value().address);
    // The vertical policy is fixed because fitAddressHeight alone decides the height.
    m_address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    practiceForm->addRow(QStringLiteral("Address"), m_address);
    italicWhileEmpty(m_address, m_address->document()->isEmpty());
    // QPlainTextEdit has no signal for user edits only, so this also runs when code changes the
    // text; ProfileDraft::set ignores text that equals the draft's.
    connect(m_address, &QPlainTextEdit::textChanged, this, [this] {
        italicWhileEmpty(m_address, m_address->document()->isEmpty());
        m_draft.set(&ClinicianProfile::address, m_address->toPlainText());
        fitAddressHeight();
        refreshPreview();
    });
    addLineField(practiceForm, QStringLiteral("Provider number"), &ClinicianProfile::providerNumber,
                 QStringLiteral("1234567A"), QStringLiteral("providerNumber"));
    addLineField(practiceForm, QStringLiteral("Phone"), &ClinicianProfile::phone, QStringLiteral("(02) 1234 5678"),
                 QStringLiteral("phone"));
    addLineField(practiceForm, QStringLiteral("Email"), &ClinicianProfile::email,
                 QStringLiteral("jane.citizen@example.com"), QStringLiteral("email"));
    layout->addWidget(practice);

    auto* previewBox = new QGroupBox(QStringLiteral("Letterhead preview"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    m_preview->setObjectName(QStringLiteral("letterheadPreview"));
    // Typed profile text is shown literally; with automatic detection, a value that looks like
    // markup would be rendered as rich text.
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setWordWrap(true);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setContentsMargins(0, 4, 0, 4);
    previewLayout->addWidget(m_preview);
    layout->addWidget(previewBox);

    QLabel* note = captionLabel(QStringLiteral("Used to sign letters you generate, and to work out who a referral "
                                               "is addressed to. Stored on this computer only."),
                                this);
    QFont noteFont = note->font();
    noteFont.setPointSize(11);
    note->setFont(noteFont);
    layout->addWidget(note);
    layout->addStretch();

    // The signals were not connected when the stored values went in, so the height and preview
    // need this first pass.
    fitAddressHeight();
    refreshPreview();
}

// Adds one row whose edits go to the given member of the profile. The member pointer both reads
// the starting text and names the field to set, so a new line field needs just one more call.
void ClinicianProfileSettingsTab::addLineField(QFormLayout* form, const QString& label, ProfileDraft::Field field,
                                               const QString& placeholder, const QString& objectName) {
    auto* edit = new QLineEdit(m_draft.value().*field, this);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    form->addRow(label, edit);
    // The starting text went in through the constructor, before any connection, so its style is
    // set by hand.
    italicWhileEmpty(edit, edit->text().isEmpty());
    // Styling follows every change of text, by code or by the user, while saving below follows
    // textEdited, which fires for user edits only. Setting the text from code would restyle the
    // field but leave the draft as it was.
    connect(edit, &QLineEdit::textChanged, edit,
            [edit](const QString& text) { italicWhileEmpty(edit, text.isEmpty()); });
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        m_draft.set(field, text);
        refreshPreview();
    });
}

void ClinicianProfileSettingsTab::fitAddressHeight() {
    // Grows with its lines from two to four; more text scrolls inside.
    int lines = 0;
    // Counts lines as laid out, so a paragraph wrapped over two lines counts as two. A block not
    // laid out yet may report none and still counts as one.
    for (QTextBlock block = m_address->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // One line gives 2, three stay 3 and seven give 4.
    lines = std::clamp(lines, addressMinLines, addressMaxLines);
    const QMargins margins = m_address->contentsMargins();
    // Everything but the text: frame and document margin count twice, for top and bottom. With a
    // frame width of 1, no contents margins and a document margin of 4 this is 10; three lines of
    // 17 then make a height of 61.
    const int frame = 2 * m_address->frameWidth() + margins.top() + margins.bottom() +
                      int(2 * m_address->document()->documentMargin());
    m_address->setFixedHeight(frame + lines * m_address->fontMetrics().lineSpacing());
}

void ClinicianProfileSettingsTab::refreshPreview() {
    const std::optional<QString> signature = ProfileDraft::signaturePreview(m_draft.value());
    // Starts from the tab's own font each time, not the label's, so the serif face does not linger
    // once the name is cleared.
    QFont font = this->font();
    font.setPointSize(12);
    if (signature) {
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
    }
    m_preview->setFont(font);
    m_preview->setText(signature.value_or(ProfileDraft::noNamePreview()));
    m_preview->setForegroundRole(signature ? QPalette::WindowText : QPalette::PlaceholderText);
    // Only a real signature can be selected and copied; the hint shown in its place cannot.
    m_preview->setTextInteractionFlags(signature ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                 : Qt::NoTextInteraction);
}

} // namespace vantrel
