// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/LineEditError.h"

namespace vantrel {

// Turns the kind of failure into the sentence for the user; the stored line numbers are read for
// noSuchLine only.
QString LineEditError::message() const {
    switch (m_kind) {
    case Kind::editorUnavailable:
        return QStringLiteral("Line numbers only exist in the editor. Turn off Rendered markdown (the \u201CAa\u201D "
                              "button above the note) and try again.");
    case Kind::emptyLine:
        return QStringLiteral("That line is empty, so there is nothing to change.");
    case Kind::noteChanged:
        return QStringLiteral("The note changed while the edit was running, so nothing was replaced.");
    case Kind::noSuchLine:
        return QStringLiteral("There is no line %1: the note has %2 line%3 at this window size.")
            .arg(m_line)
            .arg(m_lineCount)
            .arg(m_lineCount == 1 ? QString() : QStringLiteral("s"));
    }
    // Reached only if m_kind holds none of the enumerators.
    return {};
}

} // namespace vantrel
