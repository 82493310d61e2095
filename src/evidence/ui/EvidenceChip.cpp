// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ui/EvidenceChip.h"

#include "platform/ui/BusySpinner.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vantrel {

// The chip keeps its own copies of the intent and label, so the caller's may go. The buttons are
// flat because paintEvent() draws the shared capsule behind them.
EvidenceChip::EvidenceChip(const DetectedIntent& intent, const QString& label, const QString& icon, QWidget* parent)
    : QWidget(parent), m_intent(intent), m_label(label) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    m_spinner = new BusySpinner(this);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_main = new QToolButton(this);
    m_main->setAutoRaise(true);
    m_main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_main->setIcon(symbolIcon(icon));
    QFont font = m_main->font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Medium);
    m_main->setFont(font);
    row->addWidget(m_main);
    m_dismiss = new QToolButton(this);
    m_dismiss->setAutoRaise(true);
    // The tint is read from the palette once, here; the colours in paintEvent() are read at each
    // paint.
    m_dismiss->setIcon(symbolIcon(QStringLiteral("xmark"), palette().color(QPalette::PlaceholderText)));
    m_dismiss->setIconSize(QSize(8, 8));
    m_dismiss->setToolTip(tr("Dismiss"));
    m_dismiss->setAccessibleName(tr("Dismiss"));
    row->addWidget(m_dismiss);

    // Said by the target when the model gave one, even an empty one; else by the dictated words.
    setToolTip(
        plainToolTip(intent.target ? *intent.target : QStringLiteral("\"") + intent.evidence + QLatin1Char('"')));
    // Queued: what a tap starts may rebuild the row that holds this chip, and must not delete it mid-click.
    connect(
        m_main, &QToolButton::clicked, this, [this] { Q_EMIT tapped(m_state); }, Qt::QueuedConnection);
    connect(m_dismiss, &QToolButton::clicked, this, &EvidenceChip::dismissRequested, Qt::QueuedConnection);
    // Gives the main button its first text through the same path as later changes.
    setState(std::nullopt);
}

// While searching, the spinner stands in for the icon and the main button is off, so a second
// search can't be started by a tap; dismissing still works. The count appears only for results
// with at least one paper: "Risks & benefits" with 3 papers is set as "Risks && benefits (3)", and
// a failure or an empty result shows the bare label.
void EvidenceChip::setState(const std::optional<EvidenceSearchState>& state) {
    m_state = state;
    const bool searching = state && state->kind == EvidenceSearchState::Kind::searching;
    m_spinner->setVisible(searching);
    m_main->setToolButtonStyle(searching ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    m_main->setEnabled(!searching);
    const qsizetype papers =
        state && state->kind == EvidenceSearchState::Kind::results ? state->result.papers.size() : 0;
    QString text = m_label;
    text.replace(QLatin1Char('&'), QStringLiteral("&&")); // a label's ampersand is no shortcut
    m_main->setText(papers > 0 ? text + QStringLiteral(" (") + QString::number(papers) + QLatin1Char(')') : text);
}

// Undoes the doubling from setState() and keeps the count, so "Risks && benefits (3)" comes back
// as "Risks & benefits (3)".
QString EvidenceChip::labelText() const {
    return QString(m_main->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void EvidenceChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one-pixel border on pixel centres, where it is sharp
    // and not cut off. A chip of 120 by 30 gives bounds of 119 by 29 and a radius of 14.5, so the
    // ends are half circles.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = bounds.height() / 2;
    QColor fill = palette().color(QPalette::Highlight);
    // Copied before the alpha is set, so fill and border share one hue at 10% and 25% opacity.
    QColor border = fill;
    fill.setAlphaF(0.1);
    border.setAlphaF(0.25);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(capsule);
}

} // namespace vantrel
