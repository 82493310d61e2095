// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/LineEditError.h"
#include "editor/TextRange.h"

#include <QObject>
#include <QString>

#include <optional>
#include <set>

namespace vantrel {

/**
 * The note editor as a line edit sees it: lines by their visual number, and replacements that check the text
 * they replace. The workspace passes the editor on screen; tests pass their own. GUI thread only.
 */
class LineEditSurface : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// The range from the first to the last of `rows` in an editor showing `noteText` (see EditorEditTarget).
    virtual LineEditResult rangeForLines(const std::set<int>& rows, const QString& noteText) const = 0;
    /// Replaces `range`, which must still hold `expected`, as one undo step named "Line Edit".
    virtual LineEditResult replaceRange(TextRange range, const QString& expected, const QString& replacement) = 0;
    /// Selects `range`, scrolls it into view and flashes it.
    virtual void revealRange(TextRange range) = 0;
    /// The editor's text now; nothing while no editor is shown.
    virtual std::optional<QString> currentText() const = 0;
};

} // namespace vantrel
