// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/LineEditError.h"
#include "editor/TextRange.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vantrel {

class NativeTextEditor;

/**
 * The workspace's handle on the note editor that is on screen, for edits addressed by visual line number
 * (line N is the line the ruler labels N, at the current width). The editor registers itself
 * (NativeTextEditor::setEditTarget); the handle is weak, so it is empty while no editor is shown.
 *
 * Every failure leaves text, selection and undo history as they were. GUI thread only; each operation
 * checks and edits within one call, so no other edit can come between.
 */
class EditorEditTarget : public QObject {
    Q_OBJECT

public:
    explicit EditorEditTarget(QObject* parent = nullptr);

    /// The editor now on screen (none while no editor is shown).
    void setTextView(NativeTextEditor* textView);
    NativeTextEditor* textView() const { return m_textView; }

    /**
     * The range from the first to the last of `lineNumbers` (1-based; lines between included), in an
     * editor that shows `noteText`. Fails with editorUnavailable when no editor is shown or it shows
     * another text, noSuchLine beyond the last line, emptyLine when the range holds only white space.
     */
    LineEditResult rangeForLines(const QList<int>& lineNumbers, const QString& noteText) const;

    /**
     * Replaces `range` with `replacement` as one undo step named "Line Edit", after checking that the range
     * still holds `expected`; puts the caret after the new text and flashes it. Returns the new text's
     * range. Fails with editorUnavailable without an editor, noteChanged when the text moved on or the
     * editor refused (read-only).
     */
    LineEditResult replaceRange(TextRange range, const QString& expected, const QString& replacement);

    /// Selects `range`, scrolls it into view and flashes it; nothing without an editor.
    void revealRange(TextRange range);

Q_SIGNALS:
    /// An editor came on screen, or another took its place: line numbers can be addressed again.
    void textViewShown();

private:
    QPointer<NativeTextEditor> m_textView;
};

} // namespace vantrel
