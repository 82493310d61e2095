// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

// The icons live in a static library: without this call the linker may drop them.
static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace vantrel {

namespace {

QString symbolPath(const QString& name) {
    // The static's initialiser registers the resources once, on the first call, before the path is
    // used for any lookup.
    static const bool initialised = (initSymbolResources(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

} // namespace

bool hasSymbolIcon(const QString& name) { return QFile::exists(symbolPath(name)); }

QIcon symbolIcon(const QString& name, const QColor& color) {
    QFile file(symbolPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QColor ink = color.isValid() ? color : QApplication::palette().color(QPalette::WindowText);
    QByteArray svg = file.readAll();
    // The colour is written into the SVG text before it is parsed, as "#rrggbb", so its alpha is
    // dropped. The pixmaps keep that colour when the palette changes later.
    svg.replace("currentColor", ink.name().toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting has to end before the pixmap is handed to the icon and destroyed at the end of
        // the pass.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace vantrel
