// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/ToolbarState.h"

#include <QWidget>

class QToolButton;

namespace vantrel {

/**
 * The eight icon buttons that drive one session: Record/Stop (Ctrl+Shift+Space), import audio, context
 * cart, Enhance/Stop enhancing, copy, mail, save to history, clear. Each has a tooltip, no text.
 */
class WorkbenchToolbar : public QWidget {
    Q_OBJECT

public:
    enum class Action { record, importAudio, contextCart, enhance, copy, mail, save, clear };

    explicit WorkbenchToolbar(QWidget* parent = nullptr);

    void setState(const ToolbarState& state);
    QToolButton* button(Action action) const;

Q_SIGNALS:
    void triggered(vantrel::WorkbenchToolbar::Action action);

private:
    QList<QToolButton*> m_buttons;
};

} // namespace vantrel
