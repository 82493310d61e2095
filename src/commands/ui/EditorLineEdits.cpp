// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/ui/EditorLineEdits.h"

#include "editor/ui/EditorEditTarget.h"
#include "editor/ui/NativeTextEditor.h"

namespace vantrel {

// Passes line edits on to an EditorEditTarget that it does not own. The weak pointer turns null
// when the target is destroyed, so each method tests it first: the two that return a
// LineEditResult then report the editor as unavailable, revealRange() does nothing and
// currentText() returns nothing.
EditorLineEdits::EditorLineEdits(EditorEditTarget* target, QObject* parent)
    : LineEditSurface(parent), m_target(target) {}

LineEditResult EditorLineEdits::rangeForLines(const std::set<int>& rows, const QString& noteText) const {
    if (!m_target)
        return LineEditError::editorUnavailable();
    // The set hands over its rows in ascending order and without duplicates.
    return m_target->rangeForLines(QList<int>(rows.begin(), rows.end()), noteText);
}

LineEditResult EditorLineEdits::replaceRange(TextRange range, const QString& expected, const QString& replacement) {
    if (!m_target)
        return LineEditError::editorUnavailable();
    return m_target->replaceRange(range, expected, replacement);
}

void EditorLineEdits::revealRange(TextRange range) {
    if (m_target)
        m_target->revealRange(range);
}

std::optional<QString> EditorLineEdits::currentText() const {
    // A target can exist without a text view, which also counts as having no text.
    if (!m_target || !m_target->textView())
        return std::nullopt;
    return m_target->textView()->text();
}

} // namespace vantrel
