// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/NoteNotices.h"

#include <QFrame>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

namespace vantrel {

/**
 * A line under the note that says what was just done ("Copied to the clipboard."), or offers one step for a few
 * seconds ("Undo"), then hides. A failure that needs a step ("Copy" when no mail program took the note) stays
 * until something replaces it. A new line replaces the one shown; dismiss() drops it. The step runs at most
 * once. Every notice belongs to the session it was raised in: endSession() drops it with its step. GUI thread only.
 */
class NoteStatusLine : public QFrame, public NoteNotices {
    Q_OBJECT

public:
    static constexpr int defaultShownMs = 8000;

    explicit NoteStatusLine(QWidget* parent = nullptr, int shownMs = defaultShownMs);

    /// How long a brief line stays from now on; tests shorten it.
    void setShownMs(int ms) { m_expiry.setInterval(ms); }

    void say(const QString& text) override;
    void offer(const QString& text, const QString& stepLabel, std::function<void()> step,
               Lasts lasts = Lasts::briefly) override;
    void dismiss();
    /// Drops the line shown when it is `text`: a notice about a state that has ended, any other left alone.
    void withdraw(const QString& text);
    /// The session ended (Clear, restore, import): the notice shown goes, and so does a late one for it (session()).
    void endSession();
    /// Which session the line serves; an answer that arrives later checks it before raising a notice.
    quint64 session() const override { return m_session; }

    QLabel* textLabel() const { return m_text; }
    QPushButton* stepButton() const { return m_step; }

private:
    QLabel* m_text;
    QPushButton* m_step;
    QTimer m_expiry;
    std::function<void()> m_stepAction;
    quint64 m_session = 0;
};

} // namespace vantrel
