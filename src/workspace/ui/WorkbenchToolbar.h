// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/ToolbarState.h"

#include <QWidget>

class QToolButton;

namespace vantrel {

/**
 * The eight buttons that drive one session: Record/Stop (Ctrl+Shift+Space), import audio, context cart,
 * Enhance/Stop enhancing, copy, mail, save to history, clear. Each shows the application's own icon over a
 * caption, carries an accessible name and has the state's help text (with its shortcut) as tooltip. The
 * icons come in a light and a dark set; the set follows the lightness of the buttons' palette. Where the captions
 * do not fit (a narrow window, a large font) the buttons show their icons alone.
 */
class WorkbenchToolbar : public QWidget {
    Q_OBJECT

public:
    enum class Action { record, importAudio, contextCart, enhance, copy, mail, save, clear };

    explicit WorkbenchToolbar(QWidget* parent = nullptr);

    void setState(const ToolbarState& state);
    QToolButton* button(Action action) const;
    /// Shows the captions while the buttons fit `room` pixels with them, the icons alone otherwise.
    void fitWidth(int room);
    bool showsCaptions() const { return m_captioned; }

Q_SIGNALS:
    void triggered(vantrel::WorkbenchToolbar::Action action);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showLook(int index, bool active);
    void setCaptioned(bool captioned);

    QList<QToolButton*> m_buttons;
    bool m_captioned = true;
    /// The width the buttons took with their captions when they last had them.
    int m_captionedWidth = 0;
};

} // namespace vantrel
