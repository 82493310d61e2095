// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FittingScrollArea.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vantrel {

FittingScrollArea::FittingScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFocusPolicy(Qt::NoFocus); // no blank Tab stop while it does not scroll
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(ring, ring, ring, ring);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setWidget(content); // also watches the content's events
    // Content that scrolls may hold nothing the keyboard can reach (rows of figures): the view itself takes Tab
    // then, and its arrow and page keys scroll it.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    // The holder's ground shows through: a popover's rounded corners, a card's tint.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

void FittingScrollArea::setHeightLimit(int pixels) {
    if (pixels == m_heightLimit)
        return;
    m_heightLimit = pixels;
    updateGeometry();
}

int FittingScrollArea::contentHeight(int width) const {
    const QWidget* content = widget();
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

int FittingScrollArea::barWidth(int fittedHeight) const {
    return fittedHeight > m_heightLimit ? verticalScrollBar()->sizeHint().width() : 0;
}

QSize FittingScrollArea::sizeHint() const {
    const int width = widget()->sizeHint().width();
    const int height = contentHeight(width) + 2 * ring;
    return {width + barWidth(height) + 2 * ring, std::min(height, m_heightLimit)};
}

QSize FittingScrollArea::minimumSizeHint() const {
    // Never shorter than its fit: the limit alone decides what scrolls. Wrapped lines are measured at the
    // hinted width, not at the narrowest, where they would stand far taller than they ever are.
    const int height = contentHeight(widget()->sizeHint().width()) + 2 * ring;
    return {widget()->minimumSizeHint().width() + barWidth(height) + 2 * ring, std::min(height, m_heightLimit)};
}

bool FittingScrollArea::hasHeightForWidth() const { return widget()->hasHeightForWidth(); }

int FittingScrollArea::wholeHeightForWidth(int width) const { return contentHeight(width - 2 * ring) + 2 * ring; }

int FittingScrollArea::heightForWidth(int width) const {
    // Where it scrolls, the bar takes part of the width and the content grows taller: still beyond the limit.
    return std::min(wholeHeightForWidth(width), m_heightLimit);
}

bool FittingScrollArea::event(QEvent* event) {
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(61, 122, 108), ring));
        painter.drawRoundedRect(QRectF(rect()).adjusted(ring / 2.0, ring / 2.0, -ring / 2.0, -ring / 2.0), 4, 4);
    }
    return handled;
}

bool FittingScrollArea::isFitted() const {
    return height() == (hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
}

void FittingScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (isFitted())
        Q_EMIT fitted();
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The content's layout is about to change its size: the holder's layout asks for this view's size again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace vantrel
