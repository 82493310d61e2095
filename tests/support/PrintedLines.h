// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Log.h"

#include <QStringList>

namespace vantrel::test {

/// Collects what the code prints on standard output while it lives (e.g. "[Vantrel Debug] …" lines).
class PrintedLines {
public:
    PrintedLines() {
        log::setPrintSinkForTesting([this](const QString& line) { m_lines.append(line); });
    }
    ~PrintedLines() { log::setPrintSinkForTesting({}); }
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
};

} // namespace vantrel::test
