// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace vantrel {

class SessionStore;

/**
 * The note as the model writes it: laid over the note editor while the session has streamed text, a
 * read-only, light, scrolling view that appends each new tail as it comes and keeps the end in sight (the
 * stream is paced on its way here, so the text changes at most every 0.08 s). Hidden while there is no streamed
 * text, so the editor beneath shows again.
 */
class StreamingNoteView : public QWidget {
    Q_OBJECT

public:
    /// `font`: the note editor's font.
    StreamingNoteView(SessionStore& session, const QFont& font, QWidget* parent = nullptr);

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
};

} // namespace vantrel
