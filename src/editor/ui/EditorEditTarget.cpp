// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ui/EditorEditTarget.h"

#include "editor/LineRangeResolver.h"
#include "editor/VisualLines.h"
#include "editor/ui/NativeTextEditor.h"

namespace vantrel {

// Turns visual line numbers into a text range and applies edits to the editor on screen. A range
// from rangeForLines can be handed to replaceRange later, which compares the text again because it
// may have changed between the two calls.
EditorEditTarget::EditorEditTarget(QObject* parent) : QObject(parent) {}

void EditorEditTarget::setTextView(NativeTextEditor* textView) {
    if (m_textView == textView)
        return;
    m_textView = textView;
    if (textView)
        Q_EMIT textViewShown();
}

LineEditResult EditorEditTarget::rangeForLines(const QList<int>& lineNumbers, const QString& noteText) const {
    // The line ranges come from the editor's document but are resolved against `noteText`, so the
    // two must be identical for the positions to agree.
    if (!m_textView || m_textView->text() != noteText)
        return LineEditError::editorUnavailable();
    return resolveLineRange(visualLineRanges(*m_textView->document()), lineNumbers, noteText);
}

LineEditResult EditorEditTarget::replaceRange(TextRange range, const QString& expected, const QString& replacement) {
    if (!m_textView)
        return LineEditError::editorUnavailable();
    const QString text = m_textView->text();
    // The bounds are tested first, as sliced() must not be called with a range outside the text.
    if (!range.fitsIn(int(text.size())) || text.sliced(range.location, range.length) != expected)
        return LineEditError::noteChanged();
    if (!m_textView->replaceText(range, replacement, QStringLiteral("Line Edit")))
        return LineEditError::noteChanged();

    const TextRange inserted{range.location, int(replacement.size())};
    // A range of length 0 is a bare caret. After a pure deletion it sits at the start of the
    // removed text, with nothing to flash.
    m_textView->selectRange({inserted.end(), 0});
    if (!replacement.isEmpty())
        m_textView->flashRange(inserted);
    return inserted;
}

void EditorEditTarget::revealRange(TextRange range) {
    if (!m_textView)
        return;
    m_textView->selectRange(range);
    m_textView->flashRange(range);
}

} // namespace vantrel
