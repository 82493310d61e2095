// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace vantrel {

/**
 * The bundled icon for a symbol name of the interface's vocabulary ("trash", "arrow.clockwise",
 * "checkmark.circle.fill", …), drawn in `color` (the palette's text colour when invalid). A name with no
 * bundled icon gives a null icon. GUI thread only.
 */
QIcon symbolIcon(const QString& name, const QColor& color = QColor());

/// Whether a bundled icon exists for `name`.
bool hasSymbolIcon(const QString& name);

} // namespace vantrel
