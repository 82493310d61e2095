// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ui/ActionsSettingsTab.h"

#include "actions/ActionStore.h"
#include "platform/ui/QuestionName.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/SymbolIcon.h"
#include "platform/ui/TabAwareTextEdit.h"
#include "platform/ui/UnsavedChangeNotice.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace vantrel {

namespace {

// Builds the page on which one action's prompts are edited at a time, and holds back any departure
// from unsaved edits. Typing flows from the editors into m_drafts, and showDrafts carries the
// drafts back into the editors with m_showing set, so that filling them does not count as typing.
// Choosing another action goes through askBeforeLeaving, which parks the next step in m_leave
// until leave runs it or Keep editing drops it. m_pickerIds turns a picker index into an action
// id, so it must be rebuilt together with the picker's segments.
const char* const editorStyle = "QPlainTextEdit { border: 1px solid rgba(128,128,128,64); border-radius: 6px; }";

// The text is shown as given, so callers pass it in capitals themselves. The colour is a palette
// role and follows the palette.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

/// A prompt for the model: its wording needs no tab character, so Tab leaves it, as it leaves the prompt library's.
QPlainTextEdit* editor(QWidget* parent) {
    auto* edit = new TabAwareTextEdit(TabAwareTextEdit::TabKey::movesFocus, parent);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(12);
    edit->setFont(mono);
    edit->setStyleSheet(QString::fromLatin1(editorStyle));
    return edit;
}

/// A symbol followed by a wrapped note in the secondary colour.
QWidget* note(const QString& symbol, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // The symbol is drawn once in the colour the palette has now, while the label beside it
    // follows its palette role.
    icon->setPixmap(symbolIcon(symbol, row->palette().color(QPalette::PlaceholderText)).pixmap(14, 14));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(11);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

// All widgets are made before the signals are connected and before the first showDrafts, which
// touches most of them.
ActionsSettingsTab::ActionsSettingsTab(ActionStore& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_drafts(store), m_picker(new SegmentedControl(QStringLiteral("Action"), this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(0);
    outer->addWidget(m_picker);
    outer->addSpacing(12);
    outer->addWidget(new UnsavedChangeNotice(m_store.saving(), this));
    m_unsaved = new QFrame(this);
    m_unsaved->setObjectName(QStringLiteral("unsavedQuestion"));
    auto* question = new QHBoxLayout(m_unsaved);
    question->setContentsMargins(0, 0, 0, 8);
    m_unsavedText = new QLabel(m_unsaved);
    // The text takes in an action's label, whose characters must be shown as they are and not read
    // as markup.
    m_unsavedText->setTextFormat(Qt::PlainText);
    m_unsavedText->setWordWrap(true);
    question->addWidget(m_unsavedText, 1);
    m_saveAndLeave = new QPushButton(QStringLiteral("Save"), m_unsaved);
    m_discard = new QPushButton(QStringLiteral("Discard"), m_unsaved);
    m_keepEditing = new QPushButton(QStringLiteral("Keep editing"), m_unsaved);
    for (QPushButton* button : {m_saveAndLeave, m_discard, m_keepEditing})
        question->addWidget(button);
    // Hidden explicitly, so that showing the tab does not show it too; askBeforeLeaving brings it
    // up when there are edits to lose.
    m_unsaved->hide();
    outer->addWidget(m_unsaved);

    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Always present, so that the wrapped notes keep their width when showDrafts hides or shows
    // rows and the height changes.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* area = new QWidget(scroll);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // Holds everything that belongs to an action, so showDrafts can hide it in one step when none
    // is selected.
    m_editing = new QWidget(area);
    auto* column = new QVBoxLayout(m_editing);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("WHAT VANTREL LOOKS FOR"), m_editing));
    m_detection = editor(m_editing);
    m_detection->setFixedHeight(90);
    // The heading is a separate label not tied to the editor, so a screen reader needs the name
    // given here.
    m_detection->setAccessibleName(QStringLiteral("What Vantrel looks for"));
    column->addWidget(m_detection);
    auto* caption = new QLabel(
        QStringLiteral("Describe the category by what it <i>does</i>, not by the words used. &quot;Let's get the "
                       "endocrinologists to have a look at her&quot; is a referral with no referral verb in it."),
        m_editing);
    // Needed for the italics and the quote entities in the caption.
    caption->setTextFormat(Qt::RichText);
    caption->setWordWrap(true);
    QFont small = caption->font();
    small.setPointSizeF(10);
    caption->setFont(small);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);
    m_generationHeading = heading(QStringLiteral("HOW VANTREL WRITES IT"), m_editing);
    m_generationHeading->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_generationHeading);
    m_generation = editor(m_editing);
    m_generation->setMinimumHeight(150);
    m_generation->setAccessibleName(QStringLiteral("How Vantrel writes it"));
    column->addWidget(m_generation);
    m_checklistNote =
        note(QStringLiteral("checklist"),
             QStringLiteral("Checklists are built straight from what you dictated \u2014 no model call, so "
                            "nothing can be reworded or invented."),
             m_editing);
    column->addWidget(m_checklistNote);
    m_fidelityNote =
        note(QStringLiteral("checkmark.shield"),
             QStringLiteral("Vantrel always adds its fidelity rules on top of your prompt: it will never "
                            "alter a dictated dose, date, or result, and never invent a recipient's name."),
             m_editing);
    column->addWidget(m_fidelityNote);
    areaLayout->addWidget(m_editing);
    areaLayout->addStretch();
    scroll->setWidget(area);
    outer->addWidget(scroll, 1);

    outer->addSpacing(10);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);
    outer->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    m_reset = new QPushButton(QStringLiteral("Reset to defaults"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_reset);
    buttons->addStretch();
    buttons->addWidget(m_save);
    outer->addLayout(buttons);

    connect(m_picker, &SegmentedControl::chosen, this, [this](int index) {
        // The index is valid only because rebuildPicker fills the ids and the segments from the
        // same loop.
        const QString id = m_pickerIds.at(index);
        // Choosing the action already being edited must not raise the question.
        if (id == m_drafts.selectedId())
            return;
        // The picker shows the action being edited until the question is answered.
        m_picker->setCurrentIndex(int(m_pickerIds.indexOf(m_drafts.selectedId())));
        // The id is captured rather than the index, because the store may change and the picker be
        // rebuilt before the question is answered.
        askBeforeLeaving([this, id] {
            m_drafts.select(id);
            showDrafts();
        });
    });
    connect(m_saveAndLeave, &QPushButton::clicked, this, [this] {
        // Saved before leave(), because the waiting step may select another action and the drafts
        // belong to the one still selected.
        m_drafts.save();
        leave();
    });
    connect(m_discard, &QPushButton::clicked, this, [this] {
        // The stored texts replace the edits, and the editors are refilled here because the
        // waiting step may not do it, for instance when it leads away from this tab.
        m_drafts.loadDrafts();
        showDrafts();
        leave();
    });
    connect(m_keepEditing, &QPushButton::clicked, this, [this] {
        // Forgetting the waiting step ensures that a later leave() cannot run it. The drafts are
        // untouched.
        m_leave = nullptr;
        m_unsaved->hide();
    });
    connect(m_detection, &QPlainTextEdit::textChanged, this, [this] {
        // Setting the text from showDrafts emits this signal as well, and that must not be written
        // back as an edit.
        if (m_showing)
            return;
        m_drafts.setDetectionDraft(m_detection->toPlainText());
        refreshSave();
    });
    connect(m_generation, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing)
            return;
        m_drafts.setGenerationDraft(m_generation->toPlainText());
        refreshSave();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_drafts.save();
        refreshSave();
    });
    connect(m_reset, &QPushButton::clicked, this, &ActionsSettingsTab::confirmReset);
    // The editors are not refilled here, so a change in the store does not replace what is being
    // typed.
    connect(&m_store, &ActionStore::itemsChanged, this, [this] {
        rebuildPicker();
        refreshSave();
    });
    // The ids must exist first, since showDrafts looks the selected action up among them.
    rebuildPicker();
    showDrafts();
}

QMessageBox* ActionsSettingsTab::confirmReset() {
    // While the question is open a second request gets the same box. Once it closes, the box
    // deletes itself, the QPointer turns null and the next request makes a new one.
    if (m_resetQuestion)
        return m_resetQuestion;
    auto* question =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Vantrel"),
                        QStringLiteral("Reset all actions to the Vantrel defaults?"), QMessageBox::NoButton, this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    nameByQuestion(question);
    QPushButton* reset = question->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Enter by reflex resets nothing.
    question->setDefaultButton(question->addButton(QMessageBox::Cancel));
    connect(reset, &QPushButton::clicked, this, [this] {
        m_drafts.resetToDefaults();
        showDrafts();
    });
    m_resetQuestion = question;
    // Returns at once without waiting for the answer, which is why the reset hangs on the button's
    // signal.
    question->open();
    return question;
}

void ActionsSettingsTab::askBeforeLeaving(std::function<void()> leave) {
    // Stored even when nothing is unsaved, because leave() takes its step from here. A newer
    // request replaces one still waiting.
    m_leave = std::move(leave);
    if (!m_drafts.isDirty()) {
        // The parameter hides the method of the same name, so "this" is needed to reach it.
        this->leave();
        return;
    }
    const std::optional<ActionDefinition> action = m_drafts.selectedAction();
    m_unsavedText->setText(
        QStringLiteral("Unsaved changes to %1.").arg(action ? action->label : m_drafts.selectedId()));
    m_unsaved->show();
}

void ActionsSettingsTab::leave() {
    m_unsaved->hide();
    refreshSave();
    // Emptied before the step runs, so it runs once, and a step that itself calls askBeforeLeaving
    // does not have its new request wiped afterwards.
    if (std::function<void()> leave = std::exchange(m_leave, nullptr))
        leave();
}

void ActionsSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Edits the clinician chose to keep stay; otherwise the library may have changed meanwhile.
    if (m_drafts.isDirty())
        return;
    m_drafts.loadDrafts();
    showDrafts();
}

void ActionsSettingsTab::rebuildPicker() {
    QStringList labels;
    m_pickerIds.clear();
    for (const ActionDefinition& action : m_store.enabledActions()) {
        labels.append(action.label);
        m_pickerIds.append(action.id);
    }
    m_picker->setSegments(labels);
    // indexOf gives -1 when the selected action is not among the enabled ones, so no segment
    // corresponds to it.
    m_picker->setCurrentIndex(int(m_pickerIds.indexOf(m_drafts.selectedId())));
}

void ActionsSettingsTab::showDrafts() {
    const std::optional<ActionDefinition> action = m_drafts.selectedAction();
    m_picker->setCurrentIndex(int(m_pickerIds.indexOf(m_drafts.selectedId())));
    m_editing->setVisible(action.has_value());
    // Only a document is written by the model, so a checklist hides the second prompt. Its editor
    // is still filled below, which keeps it in step with the draft.
    const bool document = action && action->type == ActionType::document;
    m_generationHeading->setVisible(document);
    m_generation->setVisible(document);
    m_checklistNote->setVisible(action && action->type == ActionType::checklist);
    // Must enclose both calls: setPlainText emits textChanged before it returns, and the handlers
    // would otherwise store the text as typed.
    m_showing = true;
    m_detection->setPlainText(m_drafts.detectionDraft());
    m_generation->setPlainText(m_drafts.generationDraft());
    m_showing = false;
    // The handlers skipped this while the editors were being filled, so it is done once here.
    refreshSave();
}

// Nothing calls this when the drafts change by themselves, so code that alters them has to call it
// afterwards.
void ActionsSettingsTab::refreshSave() { m_save->setEnabled(m_drafts.isDirty()); }

} // namespace vantrel
