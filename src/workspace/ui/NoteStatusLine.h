// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

namespace vantrel {

/**
 * A line that says what was just done and offers "Undo" for a few seconds, then hides. A new offer replaces the
 * one shown; dismiss() drops it. The undo runs at most once. GUI thread only.
 */
class UndoStatusLine : public QFrame {
    Q_OBJECT

public:
    static constexpr int defaultShownMs = 8000;

    explicit UndoStatusLine(QWidget* parent = nullptr, int shownMs = defaultShownMs);

    void offer(const QString& text, std::function<void()> undo);
    void dismiss();

    QLabel* textLabel() const { return m_text; }
    QPushButton* undoButton() const { return m_undo; }

private:
    QLabel* m_text;
    QPushButton* m_undo;
    QTimer m_expiry;
    std::function<void()> m_undoAction;
};

} // namespace vantrel
