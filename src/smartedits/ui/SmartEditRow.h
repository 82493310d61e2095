// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEdit.h"

#include <QWidget>

class QCheckBox;

namespace vantrel {

/**
 * One saved smart edit in the settings list: its switch, name and tier badge, the rule's description, the
 * instruction and how often it was applied and undone. A click anywhere but the switch asks to edit it; the
 * context menu offers Edit…, switching it off or on, and Delete…. A switched-off edit is drawn faded.
 */
class SmartEditRow : public QWidget {
    Q_OBJECT

public:
    SmartEditRow(const SmartEdit& edit, QWidget* parent = nullptr);

    QCheckBox* enabledSwitch() const { return m_switch; }

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void editRequested();
    void deleteRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_enabled;
    QCheckBox* m_switch;
};

} // namespace vantrel
