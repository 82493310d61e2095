// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/ui/SmartEditRow.h"

#include "platform/ui/CapsuleLabel.h"
#include "platform/ui/ClampedLabel.h"
#include "platform/ui/PlainLabel.h"
#include "smartedits/SmartEditsListing.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Lays out one stored smart edit as a row: a switch on the left, and beside it the name with its
// badge, the rule, the instruction and the usage line. All of it is built once in the constructor
// from the edit passed in, with the texts coming mostly from SmartEditsListing. The row changes
// nothing in the store; the switch, a left click and the context menu only emit signals. The
// switch and the menu share enabledChanged, whose argument is the wanted state.
const QColor orange = QColor::fromRgbF(0.55f, 0.3f, 0.05f);

// The height is capped at one line plus 2 pixels, so a line spacing of 18 allows 20 and the usage
// line cannot grow taller.
QLabel* line(const QString& text, const QString& objectName, double scale, QWidget* parent) {
    QLabel* label = plainLabel(text, parent, {.fontScale = scale, .wraps = false, .role = QPalette::PlaceholderText});
    label->setObjectName(objectName);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() + 2);
    return label;
}

/// Up to two wrapped lines in the secondary colour, elided at the end of the second.
ClampedLabel* twoLines(const QString& text, const QString& objectName, bool italic, QWidget* parent) {
    auto* label = new ClampedLabel(2, parent);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setItalic(italic);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setText(text);
    return label;
}

// Labels from line() draw in the PlaceholderText role, so a new WindowText colour alone would not
// show; the role has to be switched as well.
void paint(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
}

} // namespace

SmartEditRow::SmartEditRow(const SmartEdit& edit, QWidget* parent)
    : QWidget(parent), m_enabled(edit.isEnabled), m_switch(new QCheckBox(this)) {
    setObjectName(QStringLiteral("smartEditRow"));
    m_switch->setObjectName(QStringLiteral("enabled"));
    // Set before toggled is connected at the end, so building a row for an edit that is on does
    // not announce a change.
    m_switch->setChecked(edit.isEnabled);
    m_switch->setAccessibleName(QStringLiteral("Switch ") + SmartEditsListing::rowName(edit));

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = new QLabel(SmartEditsListing::rowName(edit), this);
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText);
    QFont headline = name->font();
    headline.setWeight(QFont::DemiBold);
    name->setFont(headline);
    nameLine->addWidget(name);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QColor badgeFill = secondary;
    badgeFill.setAlphaF(0.15f);
    CapsuleLabel::Look badgeLook{secondary, badgeFill, 0.65, true, 5, 2};
    auto* badge = new CapsuleLabel(SmartEditsListing::tierBadge(edit.tier), badgeLook, this);
    badge->setObjectName(QStringLiteral("tierBadge"));
    nameLine->addWidget(badge);
    nameLine->addStretch();

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addLayout(nameLine);
    // Rule and instruction are independent: a row can show both, one or neither.
    if (edit.rule)
        column->addWidget(twoLines(edit.rule->summary(), QStringLiteral("ruleSummary"), false, this));
    if (const std::optional<QString> directive = SmartEditsListing::directiveLine(edit))
        column->addWidget(
            twoLines(QStringLiteral("“") + *directive + QStringLiteral("”"), QStringLiteral("directive"), true, this));
    // No usage line is added while there are no statistics. An undone count turns orange only when
    // it is flagged as a warning, whereas advice is orange whenever it appears.
    if (const std::optional<SmartEditsListing::Statistics> stats = SmartEditsListing::statistics(edit.stats)) {
        auto* usage = new QHBoxLayout;
        usage->setSpacing(6);
        usage->addWidget(line(stats->applied, QStringLiteral("applied"), 0.8, this));
        if (stats->undone) {
            QLabel* undone = line(*stats->undone, QStringLiteral("undone"), 0.8, this);
            if (stats->undoneIsWarning)
                paint(undone, orange);
            usage->addWidget(undone);
        }
        if (stats->advice) {
            QLabel* advice = line(*stats->advice, QStringLiteral("advice"), 0.8, this);
            paint(advice, orange);
            usage->addWidget(advice);
        }
        usage->addStretch();
        column->addLayout(usage);
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);
    // Aligned to the top, so the switch stays level with the name when the texts beside it take
    // several lines.
    layout->addWidget(m_switch, 0, Qt::AlignTop);
    layout->addLayout(column, 1);

    // The effect fades the whole row with its children, the switch included, but the row still
    // takes clicks. The row owns the effect once it is set.
    if (!edit.isEnabled) {
        auto* faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.55);
        setGraphicsEffect(faded);
    }
    connect(m_switch, &QCheckBox::toggled, this, &SmartEditRow::enabledChanged);
}

// A left click on the row asks for the editor. The checkbox handles its own mouse events, so
// flipping the switch does not get here.
void SmartEditRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT editRequested();
}

void SmartEditRow::contextMenuEvent(QContextMenuEvent* event) {
    // popup(), not exec(): the menu never runs an event loop of its own.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("smartEditMenu"));
    // The menu deletes itself when it closes; otherwise each right click would leave another one
    // behind for as long as the row lives.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Edit…")), &QAction::triggered, this, &SmartEditRow::editRequested);
    // Copied when the menu opens, so the action does what its caption says: on a row that is on,
    // "Switch off" emits false. The checkbox itself is not touched.
    const bool enabled = m_enabled;
    connect(menu->addAction(enabled ? QStringLiteral("Switch off") : QStringLiteral("Switch on")), &QAction::triggered,
            this, [this, enabled] { Q_EMIT enabledChanged(!enabled); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete…")), &QAction::triggered, this, &SmartEditRow::deleteRequested);
    menu->popup(event->globalPos());
}

} // namespace vantrel
