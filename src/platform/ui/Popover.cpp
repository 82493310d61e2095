// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Popover.h"

#include "platform/ui/FittingScrollArea.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

// Last: Xlib's macros (None, Bool, Status…) would clash with the names of the headers above.
#include <X11/Xlib.h>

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

int Popover::widthFor(int contentWidth) { return contentWidth + 2 * FittingScrollArea::ring; }

void Popover::showBelow(QWidget* anchor) {
    open(anchor, FloatingPlacement::Side::below, false, FloatingPlacement::Align::centred);
}

void Popover::showBeside(QWidget* anchor, FloatingPlacement::Side side, FloatingPlacement::Align align) {
    open(anchor, side, true, align);
}

void Popover::open(QWidget* anchor, FloatingPlacement::Side side, bool mayTurn, FloatingPlacement::Align align) {
    m_anchor = anchor;
    m_side = side;
    m_mayTurn = mayTurn;
    m_align = align;
    // The anchor moves in its window when something above it appears or goes: every widget up to the window
    // tells of that move, the anchor itself not.
    for (QWidget* widget = anchor; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        widget->installEventFilter(this);
    place();
    m_cutToShape = !desktopComposites();
    updateShapeMask();
    show();
    m_content->setFocus();
}

void Popover::place() {
    if (!m_anchor)
        return;
    // Not adjustSize(): it fits a window to two thirds of the screen at most and measures wrapped lines at the
    // size hint's width, not at the fixed one.
    const int whole = arrowHeight + m_scroll->wholeHeightForWidth(width());
    const FloatingPlacement::Place at =
        FloatingPlacement::place(m_anchor, {width(), whole}, m_side, m_mayTurn, m_align);
    m_side = at.side;
    const bool above = m_side == FloatingPlacement::Side::above;
    layout()->setContentsMargins(0, above ? 0 : arrowHeight, 0, above ? arrowHeight : 0);
    m_scroll->setHeightLimit(at.heightLimit - arrowHeight);
    resize(width(), std::min(whole, at.heightLimit));
    move(at.topLeft);
    const int anchorMiddle = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, 0)).x();
    m_arrowX = std::clamp(anchorMiddle - at.topLeft.x(), cornerRadius + arrowHalfWidth,
                          width() - cornerRadius - arrowHalfWidth);
    updateShapeMask();
    update();
}

QPainterPath Popover::outline() const {
    const bool above = m_side == FloatingPlacement::Side::above;
    const QRectF body =
        QRectF(rect()).adjusted(0.5, above ? 0.5 : arrowHeight + 0.5, -0.5, above ? -arrowHeight - 0.5 : -0.5);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    // The arrow points at the anchor: up from the body's top edge, or down from its bottom one.
    const double base = above ? body.bottom() - 1 : body.top() + 1;
    const double tip = above ? height() - 0.5 : 0.5;
    QPainterPath arrow;
    arrow.moveTo(m_arrowX - arrowHalfWidth, base);
    arrow.lineTo(m_arrowX, tip);
    arrow.lineTo(m_arrowX + arrowHalfWidth, base);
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
        place();
    return handled;
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    if (moved && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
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
