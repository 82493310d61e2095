// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Popover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int cornerRadius = 10;
constexpr int arrowHalfWidth = 9;

// A style sheet of an enclosing window replaces the palette of the widgets under it, so the popover's light
// look is a sheet as well: otherwise a dark desktop theme draws its fields and buttons dark inside it.
const char* popoverStyle = R"(
QLineEdit, QPlainTextEdit { background: white; color: rgb(36,56,56); border: 1px solid rgba(36,56,56,70);
    border-radius: 5px; padding: 2px 4px; selection-background-color: rgb(51,87,79); selection-color: white; }
QLineEdit:focus, QPlainTextEdit:focus { border-color: rgb(51,87,79); }
QPushButton:!flat { background: white; color: rgb(36,56,56); border: 1px solid rgba(36,56,56,90);
    border-radius: 6px; padding: 3px 12px; }
QPushButton:!flat:disabled { color: rgba(36,56,56,110); }
)";

} // namespace

Popover::Popover(int width, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(new QWidget(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The editor is always drawn light, whatever the desktop's theme.
    QPalette light = palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::WindowText, QColor(36, 56, 56));
    light.setColor(QPalette::Text, QColor(36, 56, 56));
    setPalette(light);
    m_content->setPalette(light);
    setStyleSheet(QString::fromLatin1(popoverStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, arrowHeight, 0, 0);
    layout->addWidget(m_content);
    setFixedWidth(width);
}

void Popover::showBelow(QWidget* anchor) {
    adjustSize();
    const QPoint anchorBottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint topLeft(anchorBottom.x() - width() / 2, anchorBottom.y());
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    m_arrowX = std::clamp(anchorBottom.x() - topLeft.x(), cornerRadius + arrowHalfWidth,
                          width() - cornerRadius - arrowHalfWidth);
    move(topLeft);
    show();
    m_content->setFocus();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    arrow.moveTo(m_arrowX - arrowHalfWidth, body.top() + 1);
    arrow.lineTo(m_arrowX, 0.5);
    arrow.lineTo(m_arrowX + arrowHalfWidth, body.top() + 1);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(path);
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace vantrel
