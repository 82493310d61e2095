// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/StreamingTextPacer.h"

#include <QFont>
#include <QWidget>

class QPlainTextEdit;

namespace vantrel {

class SessionStore;

/**
 * The note as the model writes it: laid over the note editor while the session has streamed text, a
 * read-only, light, scrolling view that appends each new tail (no more often than every 0.08 s) and keeps the
 * end in sight. Hidden while there is no streamed text, so the editor beneath shows again.
 */
class StreamingNoteView : public QWidget {
    Q_OBJECT

public:
    /// `font`: the note editor's font. `uptime`: the pacing clock (tests pass their own).
    StreamingNoteView(SessionStore& session, const QFont& font, QWidget* parent = nullptr,
                      StreamRateLimiter::Uptime uptime = {});

    void setNoteFont(const QFont& font);
    /// The text the view shows now.
    QString shownText() const { return m_shown; }
    QPlainTextEdit* textView() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void present(const std::optional<QString>& text);
    void showFromStart(const QString& text);
    void scrollToEnd();

    QPlainTextEdit* m_text = nullptr;
    QString m_shown;
    StreamingTextPacer m_pacer;
};

} // namespace vantrel
