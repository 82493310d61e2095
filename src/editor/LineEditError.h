// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TextRange.h"

#include <QString>

#include <variant>

namespace vantrel {

/// Why a line-addressed edit of the note editor did not happen; message() is the sentence shown to the user.
class LineEditError {
public:
    enum class Kind {
        editorUnavailable, ///< no editor on screen, or it shows another text than the command addressed
        emptyLine,         ///< the addressed lines hold only white space (or no line was named)
        noteChanged,       ///< the text changed between resolving and replacing, or the editor refused
        noSuchLine,        ///< the addressed line is beyond the note's visual lines
    };

    static LineEditError editorUnavailable() { return LineEditError(Kind::editorUnavailable); }
    static LineEditError emptyLine() { return LineEditError(Kind::emptyLine); }
    static LineEditError noteChanged() { return LineEditError(Kind::noteChanged); }
    static LineEditError noSuchLine(int line, int lineCount) {
        return LineEditError(Kind::noSuchLine, line, lineCount);
    }

    Kind kind() const { return m_kind; }
    /// The line asked for and the note's line count; meaningful for noSuchLine only.
    int line() const { return m_line; }
    int lineCount() const { return m_lineCount; }

    QString message() const;

    bool operator==(const LineEditError&) const = default;

private:
    explicit LineEditError(Kind kind, int line = 0, int lineCount = 0)
        : m_kind(kind), m_line(line), m_lineCount(lineCount) {}

    Kind m_kind;
    int m_line;
    int m_lineCount;
};

/// A range of the editor's text, or why a line edit failed.
using LineEditResult = std::variant<TextRange, LineEditError>;

} // namespace vantrel
