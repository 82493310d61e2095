// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/ViewportBackdrop.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace vantrel {

ViewportBackdrop::ViewportBackdrop(QWidget& viewport) : QObject(&viewport), m_viewport(viewport) {
    // The widgets behind it are not painted under it any more: the picture stands in for them.
    viewport.setAttribute(Qt::WA_OpaquePaintEvent);
    viewport.installEventFilter(this);
}

bool ViewportBackdrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        takePictureIfStale();
        QPainter painter(&m_viewport);
        const QRect area = static_cast<QPaintEvent*>(event)->rect();
        painter.drawPixmap(area, m_picture,
                           QRectF(QPointF(area.topLeft()) * m_picture.devicePixelRatio(),
                                  QSizeF(area.size()) * m_picture.devicePixelRatio()));
        break;
    }
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        m_picture = QPixmap();
        break;
    default:
        break;
    }
    return false;
}

void ViewportBackdrop::takePictureIfStale() {
    QList<QWidget*> behind; // outermost first, as they are painted
    for (QWidget* widget = m_viewport.parentWidget(); widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget())
        behind.prepend(widget);
    // What lies behind follows their sizes too (a gradient spans its widget), and the viewport's place on them.
    QList<QRect> places;
    for (QWidget* widget : std::as_const(behind))
        places.append(QRect(m_viewport.mapTo(widget, QPoint()), widget->size()));
    const qreal ratio = m_viewport.devicePixelRatioF();
    if (!m_picture.isNull() && places == m_takenOn && m_picture.deviceIndependentSize() == QSizeF(m_viewport.size()) &&
        m_picture.devicePixelRatio() == ratio)
        return;
    m_takenOn = places;
    m_picture = QPixmap(m_viewport.size() * ratio);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    for (QWidget* widget : std::as_const(behind)) {
        // Each paints only itself; only the window fills its background unasked, as on screen.
        const QRect area(m_viewport.mapTo(widget, QPoint()), m_viewport.size());
        widget->render(&painter, QPoint(), QRegion(area),
                       widget->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
}

} // namespace vantrel
