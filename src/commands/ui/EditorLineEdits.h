// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/LineEditSurface.h"

#include <QPointer>

namespace vantrel {

class EditorEditTarget;

/// Line edits of note commands in the workspace's note editor, through its EditorEditTarget (held weakly).
class EditorLineEdits final : public LineEditSurface {
    Q_OBJECT

public:
    explicit EditorLineEdits(EditorEditTarget* target, QObject* parent = nullptr);

    LineEditResult rangeForLines(const std::set<int>& rows, const QString& noteText) const override;
    LineEditResult replaceRange(TextRange range, const QString& expected, const QString& replacement) override;
    void revealRange(TextRange range) override;
    std::optional<QString> currentText() const override;

private:
    QPointer<EditorEditTarget> m_target;
};

} // namespace vantrel
