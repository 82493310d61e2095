// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Popover.h"

#include "platform/ui/FittingScrollArea.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

// Last: Xlib's macros (None, Bool, Status…) would clash with the names of the headers above.
#include <X11/Xlib.h>

namespace vantrel {

namespace {

constexpr int cornerRadius = 10;
constexpr int arrowHalfWidth = 9;
/// The least height the content keeps, in pixels, however close the anchor is to the screen's bottom.
constexpr int minimumRoom = 80;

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

/// Whether translucent windows blend with what lies behind them. An X server without a compositing manager
/// shows their transparent pixels black; Wayland always composites.
bool desktopComposites() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    // A compositing manager owns this selection for the screen it composites (the EWMH convention).
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
}

} // namespace

Popover::Popover(int width, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(new QWidget(this)),
      m_scroll(new FittingScrollArea(m_content, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setAccessibleName(QStringLiteral("Contents"));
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
    layout->addWidget(m_scroll);
    setFixedWidth(width);
}

void Popover::showBelow(QWidget* anchor) {
    const QPoint anchorBottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint topLeft(anchorBottom.x() - width() / 2, anchorBottom.y());
    // The screen under the anchor: a window across two screens has its own on one of them only.
    const QScreen* screen = QGuiApplication::screenAt(anchorBottom - QPoint(0, 1));
    if (!screen)
        screen = anchor->screen();
    int heightLimit = QWIDGETSIZE_MAX;
    if (screen) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
        // A small screen has no room below the anchor for all of it: the panel ends at the screen's edge, but
        // keeps a few lines even under an anchor at that edge.
        heightLimit = std::max(minimumRoom, area.bottom() + 1 - topLeft.y() - arrowHeight);
    }
    m_scroll->setHeightLimit(heightLimit);
    fitHeight();
    m_arrowX = std::clamp(anchorBottom.x() - topLeft.x(), cornerRadius + arrowHalfWidth,
                          width() - cornerRadius - arrowHalfWidth);
    move(topLeft);
    m_cutToShape = !desktopComposites();
    updateShapeMask();
    show();
    m_content->setFocus();
}

void Popover::fitHeight() {
    // Not adjustSize(): it fits a window to two thirds of the screen at most and measures wrapped lines at the
    // size hint's width, not at the fixed one.
    const QLayout* column = layout();
    resize(width(),
           column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : column->totalSizeHint().height());
}

QPainterPath Popover::outline() const {
    const QRectF body = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    arrow.moveTo(m_arrowX - arrowHalfWidth, body.top() + 1);
    arrow.lineTo(m_arrowX, 0.5);
    arrow.lineTo(m_arrowX + arrowHalfWidth, body.top() + 1);
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::updateShapeMask() {
    if (!m_cutToShape) {
        clearMask();
        return;
    }
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(QPen(Qt::color1, 1)); // the outline's own pixels stay inside
    painter.setBrush(Qt::color1);
    painter.drawPath(outline());
    painter.end();
    setMask(shape);
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Cut to its shape, the panel has no transparent pixels: an opaque ground keeps its edge light.
    if (m_cutToShape)
        painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(outline());
}

bool Popover::event(QEvent* event) {
    const bool handled = QFrame::event(event);
    // The content's size changed (rows rebuilt, widgets shown): the window follows, growing or shrinking.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitHeight();
    return handled;
}

void Popover::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    updateShapeMask();
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace vantrel
