// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ui/HistoryRow.h"

#include "platform/ui/ElidedLabel.h"
#include "platform/ui/Popover.h"
#include "platform/ui/SymbolIcon.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryRowModel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

// Builds one history card cheaply from the header its session keeps decoded, and puts off the two
// costly parts until they are asked for. The constructor lays out the header row and subscribes to
// the store, whose change signal refreshes the visits badge. The first expansion decodes the whole
// session into read-only cards, and the first click on the info button builds the diagnostics
// popover; both are then kept and shown again. Expansion can start from the disclosure button or
// from a caller, and both go through the same setter, with the stored flag ending the loop between
// them.
constexpr int cardTextLines = 4;
// The channels are the fractions times 255: 0.14 gives 35.7, so 36, and 0.22 gives 56.1, so 56.
// The same colour is written out as numbers in the card sheet, the icon tint and the popover's
// dimmed labels, so a change here has to be repeated there.
const QString ink = QStringLiteral("rgb(36, 56, 56)"); // dark slate: sRGB 0.14, 0.22, 0.22

// One sheet for the card and everything in it: a sheet per label costs each new card a parse and a style
// of its own for every label, and a new card is built whenever a row scrolls into view. The Restore button
// is given the light button colour: under style sheets the workbench's light palette does not reach it,
// and on a dark desktop it would be dark under the workbench's dark text.
const QString cardStyle = QStringLiteral(
    "#historyRow { background: rgba(255, 255, 255, 217); border-radius: 14px; }"
    "QLabel#title { font-size: 14pt; font-weight: 600; }"
    "QLabel#patientChip { color: palette(highlight); border: 1px solid palette(highlight); border-radius: 8px;"
    " padding: 1px 6px; }"
    "QLabel#subtitle { font-size: 11pt; font-weight: 500; color: gray; }"
    "QLabel#visitsBadge { color: palette(highlight); font-size: 10pt; font-weight: 600; border-radius: 8px;"
    " padding: 1px 6px; }"
    "QFrame#versionCard { background: rgba(255, 255, 255, 153); border-radius: 10px; }"
    "QLabel#cardHeading { font-size: 11pt; font-weight: bold; letter-spacing: 1.2px; color: gray; }"
    "QLabel#cardText { font-size: 12pt; }"
    "QLabel#cardText[empty=\"true\"] { color: darkgray; }"
    // Its own frame, so its focus ring is drawn too: 2 px of the workbench's accent, 4.5:1 on the light card.
    "QPushButton#restoreButton { background-color: #efefef; color: rgb(36, 56, 56); border: 2px solid #c4c9c9;"
    " border-radius: 6px; padding: 3px 12px; }"
    "QPushButton#restoreButton:focus { border-color: #3d7a6c; }"
    // The icon buttons keep a frame's room, so the focus ring shows without moving them.
    "QToolButton { border: 2px solid transparent; border-radius: 6px; padding: 1px; }"
    "QToolButton:hover { background-color: rgba(0, 0, 0, 20); }"
    "QToolButton:focus { border-color: palette(highlight); }");

// The object name is what the selectors in cardStyle match, so renaming one silently drops its
// styling. `style` is for labels that need a sheet of their own, as in the popover. The label has
// no parent until the caller adds it to a layout.
QLabel* label(const QString& text, const QString& objectName, const QString& style = {}) {
    auto* made = new QLabel(text);
    made->setObjectName(objectName);
    // Titles and transcripts are shown literally. With QLabel's automatic detection, text that
    // looks like markup would be rendered as rich text.
    made->setTextFormat(Qt::PlainText);
    if (!style.isEmpty())
        made->setStyleSheet(style);
    return made;
}

/// The bundled symbol in the secondary style, drawn once rather than by every card.
QIcon secondaryIcon(const QString& name) {
    // Keyed by name alone, which is enough while the tint is the same for every icon; a second
    // colour would need to be part of the key. The table has no lock, so it belongs to the GUI
    // thread.
    static QHash<QString, QIcon> drawn;
    auto found = drawn.find(name);
    if (found == drawn.end())
        found = drawn.insert(name, symbolIcon(name, QColor(36, 56, 56, 160)));
    return *found;
}

QWidget* versionCard(const QString& heading, const QString& text) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("versionCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(4);
    layout->addWidget(label(heading, QStringLiteral("cardHeading")));
    const bool empty = text.isEmpty();
    QLabel* body = label(empty ? QStringLiteral("(empty)") : text, QStringLiteral("cardText"));
    // Matched by the sheet's [empty="true"] selector, which greys the placeholder. It is set
    // before the label is first styled; changing it later would not restyle the label by itself.
    body->setProperty("empty", empty);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A limit in pixels, not a count of lines: a line spacing of 20 gives 20 * 4 + 4 = 84. Shorter
    // texts take less.
    body->setMaximumHeight(body->fontMetrics().lineSpacing() * cardTextLines + 4);
    layout->addWidget(body);
    return card;
}

} // namespace

// Both actions are called without a check, so they must not be empty. `history` is kept by
// reference and must outlive the row.
HistoryRow::HistoryRow(StoredSession session, std::function<void()> onRestore, std::function<void()> onDelete,
                       const DictationHistoryStore& history, QWidget* parent)
    : QFrame(parent), m_session(std::move(session)), m_onRestore(std::move(onRestore)), m_onDelete(std::move(onDelete)),
      m_history(history) {
    setObjectName(QStringLiteral("historyRow"));
    setStyleSheet(cardStyle);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(makeHeader());
    connect(&m_history, &DictationHistoryStore::itemsChanged, this, &HistoryRow::updateVisitsBadge);
    // The signal reports later changes only, so the first count is fetched here, after
    // makeHeader() has created the badge and the layout has given it a parent.
    updateVisitsBadge();
}

void HistoryRow::setExpanded(bool expanded) {
    // The new value is stored before the button is touched: setChecked() below emits toggled,
    // which re-enters here, finds the value unchanged and returns. Stored later, one change would
    // be announced twice.
    if (std::exchange(m_expanded, expanded) == expanded)
        return;
    m_disclosure->setChecked(expanded);
    m_disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Built on first use, from the session decoded then: most rows are never opened, and their full texts
    // are what makes a card costly.
    if (expanded && !m_expandedArea) {
        m_expandedArea = makeExpandedArea();
        // Added before it is made visible, because a widget shown without a parent becomes a
        // window of its own.
        layout()->addWidget(m_expandedArea);
    }
    if (m_expandedArea)
        m_expandedArea->setVisible(expanded);
    // Sent after the area is shown or hidden, so a listener that measures the row finds its new
    // state.
    Q_EMIT expandedChanged(expanded);
}

QWidget* HistoryRow::makeHeader() {
    const DictationHistoryItem& item = m_session.header();
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);

    m_disclosure = new QToolButton;
    m_disclosure->setObjectName(QStringLiteral("disclosure"));
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAccessibleName(QStringLiteral("Show details"));
    // toggled follows clicks and setChecked() alike, so the button and the row cannot disagree
    // about the state.
    connect(m_disclosure, &QToolButton::toggled, this, &HistoryRow::setExpanded);
    row->addWidget(m_disclosure, 0, Qt::AlignVCenter);

    auto* titleBlock = new QVBoxLayout;
    auto* title = new ElidedLabel(item.title);
    title->setObjectName(QStringLiteral("title"));
    titleBlock->addWidget(title);
    if (const std::optional<QString> chip = HistoryRowModel::patientChipText(item)) {
        QLabel* patient = label(*chip, QStringLiteral("patientChip"));
        patient->setToolTip(QStringLiteral("Identified patient"));
        titleBlock->addWidget(patient, 0, Qt::AlignLeading);
    }
    // Takes the session rather than the header, since the header carries no versions to count.
    titleBlock->addWidget(label(HistoryRowModel::subtitleText(m_session), QStringLiteral("subtitle")));
    row->addLayout(titleBlock);
    row->addSpacing(8);
    row->addStretch(1);

    m_visitsBadge = label({}, QStringLiteral("visitsBadge"));
    row->addWidget(m_visitsBadge, 0, Qt::AlignVCenter);

    // This condition is also what allows makeDiagnosticsPopover() to dereference the metrics:
    // without them there is no button to reach it.
    if (item.metrics) {
        auto* info = new QToolButton;
        info->setObjectName(QStringLiteral("diagnosticsButton"));
        info->setAutoRaise(true);
        info->setIcon(secondaryIcon(QStringLiteral("info.circle")));
        info->setToolTip(QStringLiteral("Show session diagnostics"));
        info->setAccessibleName(info->toolTip());
        connect(info, &QToolButton::clicked, this, &HistoryRow::showDiagnostics);
        row->addWidget(info, 0, Qt::AlignVCenter);
    }

    auto* restore = new QPushButton(QStringLiteral("Restore"));
    restore->setObjectName(QStringLiteral("restoreButton"));
    restore->setDefault(true);
    connect(restore, &QPushButton::clicked, this, [this] { m_onRestore(); });
    row->addWidget(restore, 0, Qt::AlignVCenter);

    auto* trash = new QToolButton;
    trash->setObjectName(QStringLiteral("deleteButton"));
    trash->setAutoRaise(true);
    trash->setIcon(secondaryIcon(QStringLiteral("trash")));
    trash->setToolTip(QStringLiteral("Delete"));
    trash->setAccessibleName(trash->toolTip());
    connect(trash, &QToolButton::clicked, this, [this] { m_onDelete(); });
    row->addWidget(trash, 0, Qt::AlignVCenter);
    return header;
}

QWidget* HistoryRow::makeExpandedArea() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("expandedArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The decoded item lives until this function returns; afterwards the labels hold the texts
    // they show. On failure the area holds just the error message, and since the area is kept,
    // reopening the row does not decode again.
    const Result<DictationHistoryItem> item = m_session.item();
    if (!item) {
        column->addWidget(label(item.error().message, QStringLiteral("readFailure")));
        return area;
    }
    column->addWidget(versionCard(QStringLiteral("Original"), item.value().transcriptText));
    for (const TranscriptVersion& version : item.value().versions)
        column->addWidget(versionCard(version.title, version.body));
    return area;
}

Popover* HistoryRow::makeDiagnosticsPopover() {
    // A lower bound on the content's width, applied again once all lines are in and can be
    // measured: a content hint of 310 gives widthFor(310), one of 200 still gives widthFor(260).
    constexpr int narrowest = 260;
    auto* popover = new Popover(Popover::widthFor(narrowest), this);
    popover->setObjectName(QStringLiteral("diagnosticsPopover"));
    popover->setWindowTitle(QStringLiteral("Session diagnostics"));
    QWidget* content = popover->content();
    content->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ink));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("Session Diagnostics"), QStringLiteral("diagnosticsHeading"),
                            QStringLiteral("font-size: 13pt; font-weight: 600;")));
    // Supplies the family; the 11pt in the labels' own sheets takes precedence over this font's
    // size.
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const HistoryRowModel::DiagnosticsGroup& group :
         HistoryRowModel::diagnosticsGroups(*m_session.header().metrics)) {
        auto* groupBox = new QVBoxLayout;
        groupBox->setSpacing(2);
        groupBox->addWidget(label(group.title, QStringLiteral("diagnosticsGroup"),
                                  QStringLiteral("font-size: 10pt; font-weight: 600; color: rgba(36, 56, 56, 140);")));
        for (const HistoryRowModel::DiagnosticsRow& entry : group.rows) {
            auto* line = new QHBoxLayout;
            QLabel* name = label(entry.label, QStringLiteral("diagnosticsLabel"),
                                 QStringLiteral("font-size: 11pt; color: rgba(36, 56, 56, 178);"));
            QLabel* value = label(entry.value, QStringLiteral("diagnosticsValue"), QStringLiteral("font-size: 11pt;"));
            name->setFont(mono);
            value->setFont(mono);
            line->addWidget(name);
            line->addStretch(1);
            line->addWidget(value);
            groupBox->addLayout(line);
        }
        column->addLayout(groupBox);
    }
    // As wide as its longest line; the popover keeps it within the screen's height and scrolls the rest.
    popover->setFixedWidth(Popover::widthFor(std::max(narrowest, content->sizeHint().width())));
    // Clears the flag however the popover was closed. Connected here, once per popover, rather
    // than at each showing.
    connect(popover, &Popover::closed, this, [this] { m_showingInfo = false; });
    return popover;
}

// The popover can be reused because the session is immutable, so its metrics cannot go out of
// date.
void HistoryRow::showDiagnostics() {
    if (!m_popover)
        m_popover = makeDiagnosticsPopover();
    m_showingInfo = true;
    m_popover->showBeside(this, FloatingPlacement::Side::below, FloatingPlacement::Align::rightEdges);
}

void HistoryRow::updateVisitsBadge() {
    const DictationHistoryItem& item = m_session.header();
    // An item without a patient key counts as 0 without asking the store.
    const int count = item.patientKey ? m_history.countForPatient(*item.patientKey) : 0;
    const std::optional<QString> badge = HistoryRowModel::visitsBadgeText(item, count);
    m_visitsBadge->setText(badge.value_or(QString()));
    m_visitsBadge->setToolTip(badge ? HistoryRowModel::visitsBadgeToolTip(count) : QString());
    // Without a badge text the label is hidden, not just emptied, so its padding takes no room in
    // the header.
    m_visitsBadge->setVisible(badge.has_value());
}

} // namespace vantrel
