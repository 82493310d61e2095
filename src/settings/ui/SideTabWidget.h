// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTabWidget>

namespace vantrel {

/**
 * A tab widget whose tabs stand in a column along its left edge, each with its symbol and title written across:
 * every tab of a long list stays on show, where a row of them would run past a narrow window and scroll.
 */
class SideTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit SideTabWidget(QWidget* parent = nullptr);
};

} // namespace vantrel
