// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/StatusLine.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace vantrel {

/// A status row: the line's symbol, then its text, in the caption font and its tone's colour; hidden for none.
class StatusRow : public QWidget {
    Q_OBJECT

public:
    /// A message a service wrote may be selected and copied; a fixed status word takes no focus.
    enum class Text { selectable, fixed };

    explicit StatusRow(QWidget* parent = nullptr, Text text = Text::selectable);

    void setLine(const std::optional<StatusLine>& line);
    const std::optional<StatusLine>& line() const { return m_line; }
    QString text() const;

private:
    std::optional<StatusLine> m_line;
    QLabel* m_symbol;
    QLabel* m_text;
};

} // namespace vantrel
