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
    explicit StatusRow(QWidget* parent = nullptr);

    void setLine(const std::optional<StatusLine>& line);
    const std::optional<StatusLine>& line() const { return m_line; }
    QString text() const;

private:
    std::optional<StatusLine> m_line;
    QLabel* m_symbol;
    QLabel* m_text;
};

} // namespace vantrel
