// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/RecipientChip.h"

#include "platform/ui/BusySpinner.h"
#include "platform/ui/Popover.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SymbolIcon.h"
#include "session/SessionStore.h"
#include "workspace/RecipientChipModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Shows the addressee of a letter as a chip with one page per state, and edits it in a popover.
// The session holds the data: clicks and typing go through RecipientChipModel into it, and its
// change signal leads back to refresh(), which picks the page and refills the labels and the
// editor's fields. Because edits and refreshes form a loop, the fields are written only when their
// text differs. The pages and the editor must all be built before the first refresh(), which
// touches widgets from each of them.
const QColor accent = QColor::fromRgbF(0.2f, 0.34f, 0.31f);

// The frame and label rules select by object name, so the names set in the build functions must
// match these. The green is the accent colour in bytes: 0.2, 0.34 and 0.31 of 255 give 51, 87 and
// 79. The fourth number is opacity out of 255, so the confirmed chip at 31 is about twice as
// strong as the proposal at 15.
const char* const chipStyle =
    "QFrame#recipientProposal { background: rgba(51,87,79,15); border: 1px solid rgba(51,87,79,46); border-radius: "
    "12px; }"
    "QFrame#recipientConfirmed { background: rgba(51,87,79,31); border: 1px solid rgba(51,87,79,64); border-radius: "
    "12px; }"
    "QFrame#recipientDetecting { background: rgba(120,120,128,20); border-radius: 12px; }"
    "QPushButton#recipientConfirm { background: rgba(51,87,79,41); border: 1px solid rgba(51,87,79,89); "
    "border-radius: 10px; padding: 2px 10px; font-weight: 600; }"
    "QToolButton { border: none; background: transparent; }"
    "QLabel#recipientSecondary { color: #4f5e5b; }";

// The position in this list is the segment index of the role control, in both directions. It must
// keep the order of the labels given to setSegments() in buildEditor(): index 1 is "Specialist"
// there and the specialist role here.
const QList<CorrespondenceRecipient::Role> roleOrder{
    CorrespondenceRecipient::Role::gp, CorrespondenceRecipient::Role::specialist, CorrespondenceRecipient::Role::other};

QToolButton* plainButton(const QString& symbol, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // The chip is always light: the desktop's text colour would vanish on it under a dark theme.
    button->setIcon(symbolIcon(symbol, accent));
    button->setToolTip(toolTip);
    // The button shows only an icon, so the tooltip text also serves as its name for screen
    // readers.
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    return button;
}

QLabel* symbolLabel(const QString& symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolIcon(symbol, accent).pixmap(16, 16));
    return label;
}

QHBoxLayout* chipRow(QFrame* chip) {
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    return row;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // The caption scales with the inherited font instead of having a fixed size: a 10 point font
    // gives 8 points.
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(font);
    label->setObjectName(QStringLiteral("recipientSecondary"));
    return label;
}

/// A field titled `title` for assistive technology, showing `prompt` (or the title) while empty.
QLineEdit* field(const QString& title, const QString& prompt, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(title);
    edit->setPlaceholderText(prompt.isEmpty() ? title : prompt);
    return edit;
}

// Leaves the field alone when it already holds `text`. QLineEdit::setText() moves the cursor to
// the end and drops the selection and undo history, which would disturb someone typing in the
// middle of a name when their own edit comes back through refresh().
void setTextUnlessSame(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

RecipientChip::RecipientChip(SessionStore& session, std::function<void()> onConfirm, QWidget* parent)
    : QFrame(parent), m_session(session), m_onConfirm(std::move(onConfirm)), m_pages(new QStackedWidget(this)) {
    setStyleSheet(QString::fromLatin1(chipStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // A blank page to switch to when there is nothing to show, so that the stack does not stay on
    // a page of an earlier state.
    m_empty = new QWidget(m_pages);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(buildDetecting());
    m_pages->addWidget(buildProposal());
    m_pages->addWidget(buildConfirmed());
    buildEditor();

    // These are the fields that the pages and the editor read; changes to other session fields
    // cause no work here.
    connect(&m_session, &SessionStore::fieldChanged, this, [this](SessionStore::Field field) {
        using Field = SessionStore::Field;
        if (field == Field::isDetectingRecipient || field == Field::recipient || field == Field::recipientStatus ||
            field == Field::patient || field == Field::ccList)
            refresh();
    });
    refresh();
}

// The popover's visibility is the only record of editing, so there is no separate flag to keep in
// step.
bool RecipientChip::isEditing() const { return m_editor->isVisible(); }

QWidget* RecipientChip::buildDetecting() {
    auto* capsule = new QFrame(m_pages);
    capsule->setObjectName(QStringLiteral("recipientDetecting"));
    QHBoxLayout* row = chipRow(capsule);
    row->setSpacing(7);
    auto* spinner = new BusySpinner(capsule);
    spinner->setFixedWidth(40);
    row->addWidget(spinner);
    auto* label = new QLabel(QStringLiteral("Working out who this letter is addressed to\u2026"), capsule);
    label->setObjectName(QStringLiteral("recipientSecondary"));
    label->setWordWrap(true); // a large font on a narrow window
    row->addWidget(label, 1);
    m_detecting = capsule;
    return capsule;
}

// Builds the page that asks for a decision. The confirm button has no text yet: refresh() puts the
// recipient's display name on it. Pencil opens the shared editor, the cross dismisses through the
// model.
QWidget* RecipientChip::buildProposal() {
    auto* chip = new QFrame(m_pages);
    chip->setObjectName(QStringLiteral("recipientProposal"));
    QHBoxLayout* row = chipRow(chip);
    row->addWidget(symbolLabel(QStringLiteral("envelope"), chip));
    auto* question = new QLabel(QStringLiteral("Reply to this referral?"), chip);
    question->setObjectName(QStringLiteral("recipientSecondary"));
    row->addWidget(question);
    m_confirm = new QPushButton(chip);
    m_confirm->setObjectName(QStringLiteral("recipientConfirm"));
    m_confirm->setIcon(symbolIcon(QStringLiteral("checkmark"), accent));
    m_confirm->setFlat(true);
    row->addWidget(m_confirm);
    row->addStretch();
    m_proposalEdit = plainButton(QStringLiteral("pencil"), QStringLiteral("Edit recipient, patient, and CC"), chip);
    m_proposalDismiss = plainButton(QStringLiteral("xmark"), QStringLiteral("Not a reply \u2014 dismiss"), chip);
    row->addWidget(m_proposalEdit);
    row->addWidget(m_proposalDismiss);

    connect(m_confirm, &QPushButton::clicked, this, [this] { RecipientChipModel::confirm(m_session, m_onConfirm); });
    connect(m_proposalEdit, &QToolButton::clicked, this, &RecipientChip::openEditor);
    connect(m_proposalDismiss, &QToolButton::clicked, this, [this] { RecipientChipModel::dismiss(m_session); });
    m_proposal = chip;
    return chip;
}

QWidget* RecipientChip::buildConfirmed() {
    auto* chip = new QFrame(m_pages);
    chip->setObjectName(QStringLiteral("recipientConfirmed"));
    QHBoxLayout* row = chipRow(chip);
    row->addWidget(symbolLabel(QStringLiteral("envelope.fill"), chip));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_toLine = new QLabel(chip);
    // The text mixes a grey "To:" with a bold name, so it is always read as markup; refresh()
    // therefore escapes the name before inserting it.
    m_toLine->setTextFormat(Qt::RichText);
    m_patientLine = new QLabel(chip);
    m_patientLine->setObjectName(QStringLiteral("recipientSecondary"));
    QFont smaller = m_patientLine->font();
    smaller.setPointSizeF(smaller.pointSizeF() * 0.85);
    m_patientLine->setFont(smaller);
    lines->addWidget(m_toLine);
    lines->addWidget(m_patientLine);
    row->addLayout(lines);
    row->addStretch();
    row->addSpacing(4);
    m_confirmedEdit = plainButton(QStringLiteral("pencil"), QStringLiteral("Edit recipient, patient, and CC"), chip);
    m_confirmedDismiss = plainButton(QStringLiteral("xmark"), QStringLiteral("Remove addressee"), chip);
    row->addWidget(m_confirmedEdit);
    row->addWidget(m_confirmedDismiss);

    connect(m_confirmedEdit, &QToolButton::clicked, this, &RecipientChip::openEditor);
    connect(m_confirmedDismiss, &QToolButton::clicked, this, [this] { RecipientChipModel::dismiss(m_session); });
    m_confirmed = chip;
    return chip;
}

// Builds the popover once; it is reused for each opening and shared by the proposal and confirmed
// pages. There is no cancel: each edit goes to the session as it is made, and the button at the
// bottom only closes the popover and confirms.
void RecipientChip::buildEditor() {
    m_editor = new Popover(300, this);
    m_editor->setWindowTitle(QStringLiteral("Addressee"));
    auto* column = new QVBoxLayout(m_editor->content());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    QWidget* content = m_editor->content();

    // Adds a titled group to the column, so the order of these calls is the order on screen. It
    // captures local variables by reference and must not outlive this function.
    const auto section = [&](const QString& title, const QList<QWidget*>& widgets) {
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(caption(title, content));
        for (QWidget* widget : widgets)
            box->addWidget(widget);
        column->addLayout(box);
    };

    m_recipientName = field(QStringLiteral("Name"), QStringLiteral("Dr John Jones"), content);
    m_role = new SegmentedControl(QStringLiteral("Role"), content);
    m_role->setSegments({QStringLiteral("GP"), QStringLiteral("Specialist"), QStringLiteral("Other")});
    m_practice = field(QStringLiteral("Practice (optional)"), QString(), content);
    section(QStringLiteral("RECIPIENT"), {m_recipientName, m_role, m_practice});

    m_patientName = field(QStringLiteral("Name"), QStringLiteral("Mrs Mary Jones"), content);
    m_patientDob = field(QStringLiteral("Date of birth"), QStringLiteral("17/02/1971"), content);
    section(QStringLiteral("PATIENT"), {m_patientName, m_patientDob});

    m_cc = new QPlainTextEdit(content);
    m_cc->setAccessibleName(QStringLiteral("cc"));
    m_cc->setPlaceholderText(QStringLiteral("Dr A. Other"));
    // Tab moves on to the next control instead of typing a tab character into a name.
    m_cc->setTabChangesFocus(true);
    section(QStringLiteral("CC (one name per line)"), {m_cc});

    m_useRecipient = new QPushButton(QStringLiteral("Use this recipient"), content);
    m_useRecipient->setDefault(true);
    column->addWidget(m_useRecipient, 0, Qt::AlignHCenter);

    // textEdited fires for the user's typing but not for setText(), so filling the fields in
    // refreshEditor() does not write back to the session.
    connect(m_recipientName, &QLineEdit::textEdited, this,
            [this](const QString& text) { RecipientChipModel::setRecipientName(m_session, text); });
    connect(m_role, &SegmentedControl::chosen, this,
            [this](int index) { RecipientChipModel::setRecipientRole(m_session, roleOrder.at(index)); });
    connect(m_practice, &QLineEdit::textEdited, this,
            [this](const QString& text) { RecipientChipModel::setRecipientPractice(m_session, text); });
    connect(m_patientName, &QLineEdit::textEdited, this,
            [this](const QString& text) { RecipientChipModel::setPatientName(m_session, text); });
    connect(m_patientDob, &QLineEdit::textEdited, this,
            [this](const QString& text) { RecipientChipModel::setPatientDob(m_session, text); });
    // QPlainTextEdit has no signal for user edits alone: textChanged also fires when
    // refreshEditor() fills the box. Comparing with the session's text stops that fill from being
    // stored again as an edit.
    connect(m_cc, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_cc->toPlainText();
        if (text != RecipientChipModel::ccText(m_session))
            RecipientChipModel::setCcText(m_session, text);
    });
    // Edits are already in the session when the popover closes, so a blank name is dealt with
    // here, using the name saved by openEditor().
    connect(m_editor, &Popover::closed, this,
            [this] { RecipientChipModel::refuseBlankName(m_session, m_nameWhenOpened); });
    connect(m_useRecipient, &QPushButton::clicked, this, [this] {
        // The popover is hidden before the confirmation starts, so whatever that sets off does not
        // run with the editor still open.
        m_editor->hide();
        RecipientChipModel::confirm(m_session, m_onConfirm);
    });
}

// Remembers the name before any typing can change it in the session, for the check on closing. It
// is an empty string when there is no recipient yet. The fields are refilled before the popover
// appears.
void RecipientChip::openEditor() {
    m_nameWhenOpened = m_session.recipient() ? m_session.recipient()->name : QString();
    refreshEditor();
    m_editor->showBelow(this);
}

// Brings the whole chip in line with the session and may be called at any time after construction.
// The model decides which state applies; this only maps it to a page, then updates the texts, the
// page sizes and the editor, even while the editor is closed.
void RecipientChip::refresh() {
    using Shown = RecipientChipModel::Shown;
    const Shown shown = RecipientChipModel::shown(m_session);
    setVisible(shown != Shown::nothing);
    switch (shown) {
    case Shown::nothing:
        m_pages->setCurrentWidget(m_empty);
        break;
    case Shown::detecting:
        m_pages->setCurrentWidget(m_detecting);
        break;
    case Shown::proposal:
        m_pages->setCurrentWidget(m_proposal);
        break;
    case Shown::confirmed:
        m_pages->setCurrentWidget(m_confirmed);
        break;
    }
    // Without a recipient these widgets keep their former texts, since there is no name to put in
    // them.
    if (const std::optional<CorrespondenceRecipient>& recipient = m_session.recipient()) {
        m_confirm->setText(recipient->displayName());
        m_confirm->setAccessibleName(QStringLiteral("Reply to ") + recipient->displayName());
        m_confirm->setToolTip(RecipientChipModel::confirmToolTip(*recipient));
        m_toLine->setText(QStringLiteral("<span style=\"color: #7b8a8a\">To: </span><b>%1</b>")
                              .arg(recipient->displayName().toHtmlEscaped()));
    }
    const QString patient = RecipientChipModel::patientLine(m_session);
    m_patientLine->setText(patient);
    // Hiding the empty line takes it out of the layout, so the confirmed chip shrinks to the
    // addressee alone.
    m_patientLine->setVisible(!patient.isEmpty());
    // The pages differ in height: size the stack to the one shown.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(QSizePolicy::Preferred, m_pages->widget(i) == m_pages->currentWidget()
                                                                      ? QSizePolicy::Preferred
                                                                      : QSizePolicy::Ignored);
    refreshEditor();
}

// Copies the session into the editor's fields, with empty text for whatever is missing. It runs on
// each refresh, also during typing, so the text fields are compared before they are written.
void RecipientChip::refreshEditor() {
    const std::optional<CorrespondenceRecipient>& recipient = m_session.recipient();
    setTextUnlessSame(m_recipientName, recipient ? recipient->name : QString());
    // With no recipient the role shows as "Other", index 2 in roleOrder.
    m_role->setCurrentIndex(int(roleOrder.indexOf(recipient ? recipient->role : CorrespondenceRecipient::Role::other)));
    setTextUnlessSame(m_practice, recipient ? recipient->practice.value_or(QString()) : QString());
    const std::optional<PatientIdentity>& patient = m_session.patient();
    setTextUnlessSame(m_patientName, patient ? patient->name : QString());
    setTextUnlessSame(m_patientDob, patient ? patient->dob : QString());
    const QString cc = RecipientChipModel::ccText(m_session);
    // setPlainText() would reset the cursor and the undo history, so it is called only when the
    // text really differs.
    if (m_cc->toPlainText() != cc)
        m_cc->setPlainText(cc);
    // The box grows with its content between two and four lines and scrolls beyond that. Blocks
    // are paragraphs, so a long wrapped name counts once, and an empty box has one block but gets
    // two lines. With a line spacing of 17 pixels, three names give 17 * 3 + 12 = 63 pixels.
    const int lines = std::clamp(m_cc->document()->blockCount(), 2, 4);
    m_cc->setFixedHeight(m_cc->fontMetrics().lineSpacing() * lines + 12);
    // Checked again after each change, so the button follows the name as it is typed or cleared.
    m_useRecipient->setEnabled(RecipientChipModel::canUseRecipient(m_session));
}

} // namespace vantrel
