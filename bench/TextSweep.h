// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick the text passes are measured against: one `\w+` regular-expression sweep over the same text,
// the least any pass that looks at every word must do. Best of a few runs, in milliseconds.
#pragma once

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace vantrel::bench {

inline double bestMs(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

/// The sweep itself, once.
inline void wordSweep(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();)
        it.next();
}

inline double wordSweepMs(const QString& text) {
    return bestMs(5, [&] { wordSweep(text); });
}

/// One line: the pass's time at 1× and 10× the text, each beside the sweep, and how 10× grew (aim ≤ 11×).
inline void printGrowth(const char* pass, double once, double sweepOnce, double tenfold, double sweepTenfold) {
    std::printf("%s: 1× %.2f ms (%.1f× the word sweep of %.2f ms), 10× %.2f ms (%.1f× the sweep of %.2f ms); "
                "10× the text costs %.1f× (aim: 11× or less)\n",
                pass, once, once / sweepOnce, sweepOnce, tenfold, tenfold / sweepTenfold, sweepTenfold, tenfold / once);
}

} // namespace vantrel::bench
