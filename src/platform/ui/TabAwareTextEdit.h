// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>

namespace vantrel {

/**
 * A plain-text field with one rule for the Tab key. A long text (a note, a prompt) takes Tab as a character and
 * is left with Ctrl+Tab, or Ctrl+Shift+Tab backwards, as in the toolkit's own text widgets; a short one (a command,
 * a list of a few phrases) is left with Tab and Shift+Tab as well, and never holds a typed tab. GUI thread only.
 */
class TabAwareTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    enum class TabKey { typesTab, movesFocus };

    explicit TabAwareTextEdit(TabKey tab, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vantrel
