// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/ui/SmartEditReceiptChip.h"

#include "platform/ui/CapsuleLabel.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/Popover.h"
#include "platform/ui/StyleSheetColour.h"
#include "platform/ui/SymbolIcon.h"
#include "smartedits/SmartEditReceiptChipModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using State = SmartEditReceiptChipModel::State;

// Draws the receipt chip and its popover from the last receipt handed to present(). That call
// stores version, receipt and undo state, restyles the chip and, for a newly shown version, may
// open the popover. The popover's content is not updated in place: fillPopover() builds it afresh
// from the stored members, before each opening and when the receipt changes while it is open.
// Clicks inside it only emit signals that carry the version or the entry. dismiss() forgets the
// version, so the next present() counts as new.
const QColor accent = QColor::fromRgbF(0.2f, 0.34f, 0.31f);
const QColor warning = QColor::fromRgbF(0.55f, 0.3f, 0.05f);
const QColor secondary = QColor(79, 94, 91); // 4.5:1 on the white popover
const QColor tertiary = QColor(36, 56, 56, 100);
constexpr int popoverWidth = 380;

struct Look {
    QColor tint;
    QColor fill;
};

// Has no default case, so a compiler can warn when a state is added without a look. asked and
// allUndone share the neutral grey.
Look lookOf(State state) {
    switch (state) {
    case State::applied:
        return {accent, QColor::fromRgbF(0.88f, 0.98f, 0.94f)};
    case State::nothingMatched:
        return {warning, QColor::fromRgbF(1.0f, 0.96f, 0.86f)};
    case State::asked:
    case State::allUndone:
        return {QColor::fromRgbF(0.36f, 0.38f, 0.42f), QColor::fromRgbF(0.94f, 0.94f, 0.94f)};
    }
    Q_UNREACHABLE();
    return {};
}

// The label has no parent yet; the layout it is added to gives it one. An invalid colour, the
// default, sets no style sheet and leaves the label its normal colour.
QLabel* line(const QString& content, double pointSize, QFont::Weight weight = QFont::Normal,
             const QColor& colour = QColor(), bool wraps = false) {
    QLabel* label = plainLabel(content, nullptr, {.pointSize = pointSize, .weight = weight, .wraps = wraps});
    if (colour.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColour(colour)));
    return label;
}

// The disabled colour is spelled out because the fixed colour in the sheet would otherwise hide
// that an "Undo" cannot be pressed.
QPushButton* link(const QString& title, const QString& objectName, const QColor& colour) {
    auto* button = new QPushButton(title);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; font-size: 11pt; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(styleSheetColour(colour), styleSheetColour(tertiary)));
    return button;
}

QFrame* divider() {
    auto* rule = new QFrame;
    rule->setObjectName(QStringLiteral("receiptDivider"));
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColour(tertiary)));
    return rule;
}

QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

SmartEditReceiptChip::SmartEditReceiptChip(QWidget* parent)
    : QPushButton(parent), m_popover(new Popover(popoverWidth, this)) {
    // The click outside that closes the popover goes nowhere else, so pressing the chip again only closes it.
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    m_popover->setWindowTitle(QStringLiteral("SmartEdits applied"));
    m_popover->content()->setLayout(column(0));
    setObjectName(QStringLiteral("smartEditReceiptChip"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(10, 10));
    // Taken from an empty receipt and set once; present() does not touch the tooltip.
    setToolTip(SmartEditReceiptChipModel(SmartEditReceipt{}).tooltip());
    hide();
    connect(this, &QPushButton::clicked, this, &SmartEditReceiptChip::toggle);
}

bool SmartEditReceiptChip::isExpanded() const { return m_popover->isVisible(); }

// A version counts as new when it differs from the stored one, and also after dismiss(), when none
// is stored. For a new version the popover is closed and may open by itself; for the same one it
// stays as the user left it.
void SmartEditReceiptChip::present(const QUuid& versionId, const SmartEditReceipt& receipt, bool canUndo) {
    const bool anew = m_versionId != versionId;
    // The workspace presents on every change of the session; only a change of what is shown redraws.
    if (!anew && receipt == m_receipt && canUndo == m_canUndo)
        return;
    if (anew)
        m_popover->hide();
    // Stored before any drawing, because fillPopover() and entryBlock() read these members and not
    // the arguments.
    m_versionId = versionId;
    m_receipt = receipt;
    m_canUndo = canUndo;

    const SmartEditReceiptChipModel model(receipt);
    const Look look = lookOf(model.state());
    setText(model.caption());
    setIcon(symbolIcon(model.symbolName(), look.tint));
    QFont font = this->font();
    font.setPointSizeF(11);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    // Half the height of the chip's text plus its 5px padding above and below, which rounds the
    // ends fully: a text height of 16 gives (16 + 10) / 2 = 13. The font must be set first, as the
    // height comes from it.
    const int radius = (fontMetrics().height() + 10) / 2;
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; "
                                 "padding: 5px 10px; }")
                      .arg(styleSheetColour(look.tint), styleSheetColour(look.fill),
                           styleSheetColour(QColor(look.tint.red(), look.tint.green(), look.tint.blue(), 89)))
                      .arg(radius));
    show();
    // Reached only for the same version, since a new one has just had its popover hidden. A closed
    // popover is not refilled here; toggle() does that when it opens.
    if (isExpanded())
        fillPopover();
    if (anew) {
        // Asked only for a new version, so a popover the user has closed does not spring open
        // again at the next change of the session.
        if (receipt.shouldAutoExpand()) {
            fillPopover();
            m_popover->showBelow(this);
        }
        // After this change of the session has been drawn, so marking the receipt does not re-enter it.
        QTimer::singleShot(0, this, [this, versionId] {
            // The chip may have been dismissed or given another version before the timer fires;
            // then nothing is reported. With no version stored the comparison is false.
            if (m_versionId == versionId)
                Q_EMIT appeared(versionId);
        });
    }
}

void SmartEditReceiptChip::dismiss() {
    m_versionId.reset();
    m_popover->hide();
    hide();
}

// Refills before opening, because changes presented while the popover was closed have not been
// drawn into it.
void SmartEditReceiptChip::toggle() {
    if (isExpanded()) {
        m_popover->hide();
        return;
    }
    fillPopover();
    m_popover->showBelow(this);
}

// Builds a complete new content widget from m_receipt and m_canUndo and then swaps it for the old
// one. Sections without entries are left out, and only the title is always there.
void SmartEditReceiptChip::fillPopover() {
    const SmartEditReceiptChipModel model(m_receipt);
    auto* content = new QWidget;
    auto* layout = column(14);
    layout->setContentsMargins(16, 16, 16, 16);
    content->setLayout(layout);
    layout->addWidget(line(QStringLiteral("SmartEdits on this note"), 13, QFont::DemiBold));
    for (const SmartEditReceiptEntry& entry : model.activeEntries())
        layout->addWidget(entryBlock(entry));

    if (!model.unmatchedEdits().isEmpty()) {
        // The line separates this section from the entries above it; without entries only the
        // title stands above, and no line is drawn.
        if (!model.activeEntries().isEmpty())
            layout->addWidget(divider());
        auto* unmatched = column(5);
        unmatched->addWidget(line(QStringLiteral("Ran, but found nothing to change"), 10, QFont::DemiBold, secondary));
        for (const SmartEdit& edit : model.unmatchedEdits()) {
            auto* pair = column(1);
            pair->addWidget(line(edit.name, 11, QFont::Medium));
            // An edit without a rule shows its name alone.
            if (edit.rule)
                pair->addWidget(line(edit.rule->summary(), 10, QFont::Normal, secondary, true));
            unmatched->addLayout(pair);
        }
        unmatched->addWidget(
            line(QStringLiteral("The note has to contain that text exactly for the rule to fire. If the "
                                "model worded it differently this time, capture a new SmartEdit from "
                                "the wording it actually used."),
                 10, QFont::Normal, secondary, true));
        layout->addLayout(unmatched);
    }

    if (!model.directiveNames().isEmpty()) {
        layout->addWidget(divider());
        auto* asked = column(4);
        asked->addWidget(line(QStringLiteral("Asked the model"), 10, QFont::DemiBold, secondary));
        for (const QString& name : model.directiveNames()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* icon = new QLabel;
            icon->setPixmap(symbolIcon(QStringLiteral("text.bubble"), secondary).pixmap(10, 10));
            row->addWidget(icon);
            row->addWidget(line(name, 11, QFont::Normal, secondary));
            row->addStretch(1);
            asked->addLayout(row);
        }
        asked->addWidget(
            line(QStringLiteral("These were added to the prompt. The model decides whether to follow them, "
                                "and smaller on-device models often don't. For a change that always "
                                "happens, capture the SmartEdit again and pick “Rewrite this text” or "
                                "“Remove”."),
                 10, QFont::Normal, secondary, true));
        layout->addLayout(asked);
    }

    // Explains the disabled "Undo" buttons, so it is needed only when there are entries that have
    // one.
    if (!m_canUndo && !model.activeEntries().isEmpty()) {
        QLabel* note = line(SmartEditReceiptChipModel::undoUnavailableNote(), 10, QFont::Normal, secondary, true);
        note->setObjectName(QStringLiteral("undoUnavailable"));
        layout->addWidget(note);
    }
    // The old content goes later, not now: it may hold the button whose click led here.
    if (m_content) {
        // Taken out of the layout and hidden at once, so that old and new content do not share the
        // popover until the deletion happens.
        m_popover->content()->layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    m_popover->content()->layout()->addWidget(content);
}

// Returns a block without a parent; the layout of the caller adopts it. Its buttons are connected
// to this chip, but go away with the block when the content is replaced.
QWidget* SmartEditReceiptChip::entryBlock(const SmartEditReceiptEntry& entry) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("receiptEntry"));
    auto* layout = column(5);
    block->setLayout(layout);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(line(entry.name, 12, QFont::DemiBold));
    if (entry.isFirstApplication) {
        CapsuleLabel::Look badge{accent, QColor(accent.red(), accent.green(), accent.blue(), 38)};
        // Expresses 8 points as a share of the chip's own font: at the 11 points set in present()
        // this is 8 / 11, about 0.73. The lower bound of 1 keeps the divisor positive, because
        // pointSizeF() is -1 for a font sized in pixels.
        badge.fontScale = 8.0 / std::max(1.0, font().pointSizeF());
        badge.semibold = true;
        badge.horizontalPadding = 4;
        auto* fresh = new CapsuleLabel(QStringLiteral("NEW"), badge);
        fresh->setObjectName(QStringLiteral("newBadge"));
        header->addWidget(fresh);
    }
    header->addSpacing(8);
    header->addStretch(1);
    QPushButton* undo = link(QStringLiteral("Undo"), QStringLiteral("undoSmartEdit"), accent);
    // Only "Undo" depends on m_canUndo; "Turn off" stays available.
    undo->setEnabled(m_canUndo);
    QPushButton* turnOff = link(QStringLiteral("Turn off"), QStringLiteral("turnOffSmartEdit"), secondary);
    header->addWidget(undo);
    header->addWidget(turnOff);
    layout->addLayout(header);
    // The version is fixed when the block is built, so a click reports the version whose entries
    // are shown. The handlers also copy the entry, because the model it comes from is gone once
    // fillPopover() returns.
    const QUuid versionId = m_versionId.value_or(QUuid());
    connect(undo, &QPushButton::clicked, this, [this, versionId, entry] { Q_EMIT undoRequested(versionId, entry); });
    connect(turnOff, &QPushButton::clicked, this, [this, entry] { Q_EMIT disableRequested(entry); });

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    for (const SmartEditReceiptChipModel::ChangeLine& shown : SmartEditReceiptChipModel::changeLines(entry)) {
        QLabel* change = line(shown.text, 11, QFont::Normal, secondary, true);
        QFont font = mono;
        font.setStrikeOut(shown.struckThrough);
        change->setFont(font);
        change->setObjectName(QStringLiteral("receiptChange"));
        // Room for two lines and 2 pixels to spare: a line spacing of 15 allows 32 pixels. Longer
        // text is cut off there, not elided.
        change->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
        layout->addWidget(change);
    }
    if (const std::optional<QString> more = SmartEditReceiptChipModel::moreChanges(entry))
        layout->addWidget(line(*more, 10, QFont::Normal, tertiary));
    return block;
}

} // namespace vantrel
