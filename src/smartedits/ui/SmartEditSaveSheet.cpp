// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/ui/SmartEditSaveSheet.h"

#include "platform/ui/Caption.h"
#include "platform/ui/ChoiceButton.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace vantrel {

namespace {

// Builds the save dialog and keeps its widgets in step with m_model. The constructor moves the
// draft into the model, applies the draft defaults, builds header, body and footer, and ends with
// refresh(). From then on a user's input runs in a circle: a widget's signal writes a model field
// and calls choiceChanged(), which drops an old failure text and calls refresh(), which shows the
// model's new state. The presenter steps in through setSaving() and showSaveFailure(), which end
// in refresh() as well. save() and reject() answer with signals.
const QColor accent = QColor::fromRgbF(0.2f, 0.34f, 0.31f);
const QColor ink = QColor::fromRgbF(0.14f, 0.22f, 0.22f);
const QColor warning = QColor::fromRgbF(0.55f, 0.3f, 0.05f);
const QColor secondary = QColor::fromRgbF(0.31f, 0.37f, 0.36f); // 4.5:1 on white and on its tinted boxes
constexpr QSize sheetSize(520, 620);
constexpr int iconSize = 14;

// The label gets the same fixed size as the pixmap asked for, so a row's layout doesn't depend on
// what the icon delivers.
QLabel* iconLabel(const QString& symbol, const QColor& colour, QWidget* parent, int size = iconSize) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolIcon(symbol, colour).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(36, 56, 56, 40);"));
    return line;
}

// The switch has no default case, so a compiler can warn when a tone is added without a colour. A
// value outside the enum must not get here: Q_UNREACHABLE() makes that undefined behaviour.
QColor toneColour(SmartEditSaveSheetModel::Feedback::Tone tone) {
    switch (tone) {
    case SmartEditSaveSheetModel::Feedback::Tone::secondary:
        return secondary;
    case SmartEditSaveSheetModel::Feedback::Tone::warning:
        return warning;
    case SmartEditSaveSheetModel::Feedback::Tone::accent:
        return accent;
    }
    Q_UNREACHABLE();
    return {};
}

// Starts from the widget's current palette, so its other roles keep their colours. Both text roles
// are set because widgets differ in which one they paint with.
void colourText(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

/// A flat choice whose content is its layout (mark, label, wrapped detail), sized by that layout: a radio button.
class OptionRow : public ChoiceButton {
public:
    explicit OptionRow(QWidget* parent) : ChoiceButton({}, Reads::radioButton, parent) {}
    // The button's own text is empty, so QPushButton's hint would measure nothing of the labels
    // inside. That hint serves until a layout is attached.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
    // The wrapped detail needs more height as the row gets narrower, so the height must be asked
    // for by width. Without a layout the answer is -1, Qt's value for no preference.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }
};

/// The tinted rounded background of the selection and the instruction.
const QString tintedBox = QStringLiteral("background: rgba(36, 56, 56, 20); border-radius: 6px; padding: 6px;");

} // namespace

SmartEditSaveSheet::SmartEditSaveSheet(SmartEditSuggestion::Draft draft, QWidget* parent)
    : QDialog(parent), m_model(std::move(draft)) {
    setObjectName(QStringLiteral("smartEditSaveSheet"));
    setWindowTitle(QStringLiteral("Save as SmartEdit"));
    setModal(true);
    setFixedSize(sheetSize);
    keepWithinScreen(this);
    // Always the light look: white, with the ink colour for text.
    QPalette light = palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::WindowText, ink);
    light.setColor(QPalette::Text, ink);
    light.setColor(QPalette::ButtonText, ink);
    // The buttons' face too: a dark desktop theme's would leave the ink unreadable on them.
    light.setColor(QPalette::Button, QColor(0xf4, 0xf6, 0xf6));
    light.setColor(QPalette::PlaceholderText, secondary);
    setPalette(light);
    setAutoFillBackground(true);

    // Has to run before the builders: they copy the name, the instruction and the apply-now choice
    // into their widgets once, and refresh() doesn't write those three.
    m_model.applyDraftDefaults();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));
    // The stretch gives the body the height that header and footer leave of the fixed sheet;
    // longer content scrolls.
    layout->addWidget(buildBody(), 1);
    layout->addWidget(divider(this));
    layout->addWidget(buildFooter());
    // Must come last, since refresh() uses widgets from both the body and the footer.
    refresh();
}

QWidget* SmartEditSaveSheet::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 20, 14);
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("wand.and.stars"), accent, header, 26), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = plainLabel(QStringLiteral("Save as SmartEdit"), header);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(captionLabel(QStringLiteral("Vantrel will make this correction for you from now on."), header));
    row->addLayout(titles, 1);
    return header;
}

// Returns a box holding the heading and hands its column back through content, for the caller to
// fill. Hiding the returned box hides heading and content together, which is how refresh() drops
// the rule and instruction sections.
QWidget* SmartEditSaveSheet::section(const QString& title, QVBoxLayout** content) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = plainLabel(title.toUpper(), box);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 106);
    heading->setFont(font);
    colourText(heading, secondary);
    column->addWidget(heading);
    *content = column;
    return box;
}

// One content pointer serves the sections in turn: each section() call points it at the new
// column, so a section's widgets have to be added before the next call. Widgets made with body as
// parent move into the section's box when its column takes them.
QWidget* SmartEditSaveSheet::buildBody() {
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // no blank Tab stop: its controls take the focus
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the body follow the viewport's width, so text wraps to fit; with the horizontal bar
    // off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(18);
    QVBoxLayout* content = nullptr;

    column->addWidget(section(QStringLiteral("What you selected"), &content));
    m_selection = plainLabel(m_model.shownSelection(), body);
    m_selection->setObjectName(QStringLiteral("selection"));
    m_selection->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_selection->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_selection->setStyleSheet(tintedBox);
    colourText(m_selection, secondary);
    content->addWidget(m_selection);

    column->addWidget(section(QStringLiteral("Name"), &content));
    m_name = new QLineEdit(m_model.name, body);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name")); // a placeholder is no name to a screen reader
    content->addWidget(m_name);
    // textEdited comes from typing and not from setText(), so filling the field from code doesn't
    // count as a change by the user.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.name = text;
        choiceChanged();
    });

    column->addWidget(section(QStringLiteral("How it works"), &content));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_tiers = new QButtonGroup(this);
    for (SmartEditTier tier : m_model.offeredTiers()) {
        auto* segment =
            new ChoiceButton(SmartEditSaveSheetModel::segmentTitle(tier), ChoiceButton::Reads::radioButton, body);
        segment->setObjectName(QStringLiteral("tier-") + rawValue(tier));
        // Push buttons in a dialog are auto-default, so a focused segment would otherwise take the
        // Enter key from "Save SmartEdit".
        segment->setAutoDefault(false);
        // The button's id is the tier's enum value: the click handler casts it back to a tier, and
        // refresh() finds the segment by it.
        m_tiers->addButton(segment, int(tier));
        segments->addWidget(segment);
    }
    m_tiers->setExclusive(true);
    segments->addStretch(1);
    content->addLayout(segments);
    // idClicked reports clicks and not setChecked(), so refresh() can check a segment without
    // coming back here.
    connect(m_tiers, &QButtonGroup::idClicked, this, [this](int tier) {
        m_model.tier = SmartEditTier(tier);
        choiceChanged();
    });
    m_tierExplanation = captionLabel(QString(), body);
    m_tierExplanation->setObjectName(QStringLiteral("tierExplanation"));
    content->addWidget(m_tierExplanation);
    m_onDeviceWarning = new QWidget(body);
    m_onDeviceWarning->setObjectName(QStringLiteral("onDeviceWarning"));
    auto* warningRow = new QHBoxLayout(m_onDeviceWarning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle"), warning, m_onDeviceWarning), 0,
                          Qt::AlignTop);
    auto* warningText = captionLabel(
        QStringLiteral("This prompt runs on an on-device model, which often ignores added instructions. If the "
                       "change has to happen every time, choose “Always apply”."),
        m_onDeviceWarning);
    colourText(warningText, warning);
    warningRow->addWidget(warningText, 1);
    content->addWidget(m_onDeviceWarning);

    m_rulesSection = section(QStringLiteral("What to change"), &content);
    column->addWidget(m_rulesSection);
    buildOptionRows(content);

    m_instructionSection = section(QStringLiteral("Instruction for the model"), &content);
    column->addWidget(m_instructionSection);
    // The text goes in before textChanged is connected. Otherwise the handler would run refresh()
    // now, while m_global's section and the footer don't exist yet.
    m_instruction = new QPlainTextEdit(m_model.directiveText, body);
    m_instruction->setObjectName(QStringLiteral("instruction"));
    m_instruction->setFixedHeight(70);
    m_instruction->setFrameShape(QFrame::NoFrame);
    // The selector keeps the box on the editor itself; bare declarations would reach its child
    // widgets, such as the scroll bar, too.
    m_instruction->setStyleSheet(QStringLiteral("QPlainTextEdit { ") + tintedBox + QStringLiteral(" }"));
    // Tab moves on to the next control instead of typing a tab, so keyboard users can leave the
    // field.
    m_instruction->setTabChangesFocus(true);
    content->addWidget(m_instruction);
    content->addWidget(captionLabel(
        QStringLiteral("Added to the prompt before the note is written. Your prompt itself is not modified."), body));
    // textChanged also fires for changes made by code, so refresh() must not set this editor's
    // text: that would call choiceChanged() and refresh() again.
    connect(m_instruction, &QPlainTextEdit::textChanged, this, [this] {
        m_model.directiveText = m_instruction->toPlainText();
        choiceChanged();
    });

    column->addWidget(section(QStringLiteral("Where it applies"), &content));
    m_global = new QCheckBox(QStringLiteral("Use with every prompt"), body);
    m_global->setObjectName(QStringLiteral("global"));
    content->addWidget(m_global);
    m_scopeExplanation = captionLabel(QString(), body);
    m_scopeExplanation->setObjectName(QStringLiteral("scopeExplanation"));
    content->addWidget(m_scopeExplanation);
    connect(m_global, &QCheckBox::toggled, this, [this](bool on) {
        m_model.isGlobal = on;
        choiceChanged();
    });

    column->addStretch(1);
    // The scroll area takes the body once its layout is in place; Qt asks for this order, or the
    // body may not show.
    scroll->setWidget(body);
    return scroll;
}

// Adds one row for each rule option, then the wording field and the feedback line, which are built
// even when there are no options. A row's index is its identity: options, m_optionRows,
// m_optionMarks and the model's ruleIndex must keep the same order. The second option, for
// example, is "option1", calls selectOption(1) and has its mark at m_optionMarks[1].
void SmartEditSaveSheet::buildOptionRows(QVBoxLayout* into) {
    const QList<SmartEditSuggestion::RuleOption>& options = m_model.draft().ruleOptions;
    for (int index = 0; index < options.size(); ++index) {
        auto* row = new OptionRow(m_rulesSection);
        row->setObjectName(QStringLiteral("option%1").arg(index));
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setAutoExclusive(true); // one rule of the rows: choosing one clears the other
        // The button has no text of its own, so a screen reader needs the label given here.
        row->setAccessibleName(options.at(index).label);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 4, 4, 4);
        rowLayout->setSpacing(8);
        auto* mark = new QLabel(row);
        mark->setFixedSize(iconSize, iconSize);
        rowLayout->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* label = plainLabel(options.at(index).label, row);
        QFont medium = label->font();
        medium.setWeight(QFont::Medium);
        label->setFont(medium);
        texts->addWidget(label);
        auto* detail = plainLabel(options.at(index).detail, row);
        styleAsCaption(detail);
        texts->addWidget(detail);
        rowLayout->addLayout(texts, 1);
        // The whole row is one button: its labels let the press through.
        for (QWidget* child :
             {static_cast<QWidget*>(mark), static_cast<QWidget*>(label), static_cast<QWidget*>(detail)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button's default policy fixes its height at the size hint. This one lets the row
        // fill the width and take the height its wrapped detail needs, as heightForWidth() reports
        // it.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        row->setSizePolicy(policy);
        // Selecting an option also reloads the name field from the model, so that the two agree
        // whatever the selection did to the name. The blocker keeps the field silent while it is
        // filled, and it ends before choiceChanged() refreshes the rest.
        connect(row, &QPushButton::clicked, this, [this, index] {
            m_model.selectOption(index);
            {
                const QSignalBlocker blocker(m_name);
                m_name->setText(m_model.name);
            }
            choiceChanged();
        });
        into->addWidget(row);
        m_optionRows.append(row);
        m_optionMarks.append(mark);
    }

    m_replacementRow = new QWidget(m_rulesSection);
    auto* replacement = new QHBoxLayout(m_replacementRow);
    // Lines the field up with the labels above it: 4 for the row's margin, 14 for the mark and 8
    // for the spacing make 26.
    replacement->setContentsMargins(26, 0, 0, 0);
    replacement->addWidget(captionLabel(QStringLiteral("with"), m_replacementRow));
    m_replacement = new QLineEdit(m_replacementRow);
    m_replacement->setObjectName(QStringLiteral("replacement"));
    m_replacement->setPlaceholderText(QStringLiteral("new wording"));
    m_replacement->setAccessibleName(QStringLiteral("Replace with"));
    replacement->addWidget(m_replacement, 1);
    connect(m_replacement, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.replacementText = text;
        choiceChanged();
    });

    m_feedback = new QWidget(m_rulesSection);
    m_feedback->setObjectName(QStringLiteral("feedback"));
    auto* feedback = new QHBoxLayout(m_feedback);
    feedback->setContentsMargins(0, 4, 0, 0);
    feedback->setSpacing(6);
    m_feedbackIcon = new QLabel(m_feedback);
    m_feedbackIcon->setFixedSize(iconSize, iconSize);
    feedback->addWidget(m_feedbackIcon);
    m_feedbackText = captionLabel(QString(), m_feedback);
    m_feedbackText->setObjectName(QStringLiteral("feedbackText"));
    m_feedbackText->setWordWrap(false);
    feedback->addWidget(m_feedbackText, 1);
    // This place below the rows is where the field starts; refresh() moves it under the chosen row
    // when that rule needs wording.
    into->addWidget(m_replacementRow);
    into->addWidget(m_feedback);
}

QWidget* SmartEditSaveSheet::buildFooter() {
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(20, 10, 20, 14);
    column->setSpacing(6);
    m_failure = plainLabel(QString(), footer);
    m_failure->setObjectName(QStringLiteral("saveFailure"));
    colourText(m_failure, warning);
    column->addWidget(m_failure);
    auto* row = new QHBoxLayout;
    m_applyNow = new QCheckBox(QStringLiteral("Apply to this note now"), footer);
    m_applyNow->setObjectName(QStringLiteral("applyNow"));
    // Set before toggled is connected, so the starting value isn't written back to the model.
    m_applyNow->setChecked(m_model.applyNow);
    row->addWidget(m_applyNow);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Keeps Enter with "Save SmartEdit", the default button, even while Cancel has the focus.
    m_cancel->setAutoDefault(false);
    row->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save SmartEdit"), footer);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setDefault(true);
    row->addWidget(m_save);
    column->addLayout(row);
    connect(m_applyNow, &QCheckBox::toggled, this, [this](bool on) { m_model.applyNow = on; });
    connect(m_cancel, &QPushButton::clicked, this, &SmartEditSaveSheet::reject);
    connect(m_save, &QPushButton::clicked, this, &SmartEditSaveSheet::save);
    return footer;
}

// The text is cleared first because refresh() decides from it whether the failure label shows.
void SmartEditSaveSheet::choiceChanged() {
    m_failure->clear();
    refresh();
}

// Copies the model's state to the widgets and writes nothing back, so it can be called at any time
// after building. The buttons it checks emit toggled and not clicked, and the handlers listen for
// clicks, so it doesn't start itself again.
void SmartEditSaveSheet::refresh() {
    // button() returns null when the model's tier has no segment; the checked segment then stays
    // as it is.
    if (QAbstractButton* segment = m_tiers->button(int(m_model.tier)))
        segment->setChecked(true);
    m_tierExplanation->setText(SmartEditSaveSheetModel::explanation(m_model.tier));
    m_onDeviceWarning->setVisible(m_model.showsOnDeviceWarning());
    m_rulesSection->setVisible(m_model.showsRuleOptions());
    m_instructionSection->setVisible(m_model.showsInstruction());
    m_scopeExplanation->setText(m_model.scopeExplanation());

    const SmartEditSuggestion::RuleOption* chosen = m_model.selectedOption();
    for (int index = 0; index < m_optionRows.size(); ++index) {
        const bool selected = index == m_model.ruleIndex;
        m_optionMarks.at(index)->setPixmap(
            symbolIcon(selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                       selected ? accent : secondary)
                .pixmap(iconSize, iconSize));
        m_optionRows.at(index)->setProperty("selectedOption", selected);
        // Checking the chosen row is enough, as auto-exclusive clears the others. Qt ignores an
        // attempt to uncheck the checked button of such a group.
        if (selected)
            m_optionRows.at(index)->setChecked(true);
    }
    // Without a chosen option the pointer is null and the wording field stays hidden.
    const bool needsWording = chosen && chosen->needsReplacementText;
    // The field is taken out before the index is looked up, so it isn't counted. With the heading
    // at 0 and two rows at 1 and 2, choosing the second row puts the field at 3; were it still at
    // 2 under the first row, the second would be found at 3 and the index would be one too high.
    // The cast relies on section() giving its box a QVBoxLayout.
    if (needsWording) { // the wording field stands under the chosen row
        auto* rows = static_cast<QBoxLayout*>(m_rulesSection->layout());
        rows->removeWidget(m_replacementRow);
        rows->insertWidget(rows->indexOf(m_optionRows.at(m_model.ruleIndex)) + 1, m_replacementRow);
    }
    m_replacementRow->setVisible(needsWording);

    const std::optional<SmartEditSaveSheetModel::Feedback> feedback = m_model.feedback();
    // Without feedback the line is hidden and its old icon and text stay unseen until new feedback
    // replaces them.
    m_feedback->setVisible(feedback.has_value());
    if (feedback) {
        m_feedbackIcon->setPixmap(symbolIcon(feedback->symbol, toneColour(feedback->tone)).pixmap(iconSize, iconSize));
        m_feedbackText->setText(feedback->text);
        colourText(m_feedbackText, toneColour(feedback->tone));
    }

    m_applyNow->setVisible(m_model.showsApplyNow());
    // Both conditions are needed: a complete choice must still wait while a save is running.
    m_save->setEnabled(!m_saving && m_model.canSave());
    // An empty label would leave a gap above the buttons, so it is hidden.
    m_failure->setVisible(!m_failure->text().isEmpty());
}

// Cancel is left enabled during a save. The save button isn't in these loops because refresh()
// works out its state from m_saving and the model; simply enabling it afterwards could allow an
// incomplete choice.
void SmartEditSaveSheet::setSaving(bool saving) {
    m_saving = saving;
    for (QWidget* choice : std::initializer_list<QWidget*>{m_name, m_instruction, m_global, m_applyNow, m_replacement})
        choice->setEnabled(!saving);
    for (QAbstractButton* button : m_tiers->buttons())
        button->setEnabled(!saving);
    for (QAbstractButton* row : std::as_const(m_optionRows))
        row->setEnabled(!saving);
    refresh();
}

// Calls refresh() and not choiceChanged(), which would clear the message at once. It leaves
// m_saving alone, so the presenter also has to call setSaving(false) before the user can try
// again.
void SmartEditSaveSheet::showSaveFailure(const QString& message) {
    m_failure->setText(message);
    refresh();
}

// Tests the conditions again because it is public and can be called without the button. m_saving
// is set by setSaving() and not here, so the presenter is expected to call that when it starts its
// work. The edit is stamped with the current UTC time.
void SmartEditSaveSheet::save() {
    if (m_saving || !m_model.canSave())
        return;
    const SmartEditSaveSheetModel::Submission submission = m_model.submission(QDateTime::currentDateTimeUtc());
    Q_EMIT saveRequested(submission.edit, submission.applyNow);
}

// QDialog::reject() is not called, so the sheet stays open. QDialog's close event comes here as
// well, which means close() doesn't shut the sheet either; the presenter has to use accept(),
// done() or hide(), or delete it.
void SmartEditSaveSheet::reject() { Q_EMIT cancelRequested(); }

} // namespace vantrel
