// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

class QWidget;

namespace vantrel {

/**
 * A list view whose rows are widgets of its own (cards, rows built while on screen) rather than painted
 * items. The accessibility tree shows the rows it names as the list's items, with their buttons inside
 * (AccessibleTree): a list view alone would offer only its empty model items.
 */
class RowWidgetList {
public:
    virtual ~RowWidgetList() = default;
    /// The rows' widgets that exist now, top to bottom.
    virtual QList<QWidget*> rowWidgets() const = 0;
};

} // namespace vantrel
