// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Format.h"

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace vantrel::format {

namespace {

// Turns numbers, waits and long texts into short text for people. The printf-style function
// switches its thread to the "C" locale made here once, on first use, and shared by all threads
// for the life of the process, then switches back. The other functions need no such switch and
// hold no state.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

QString c(const char* format, ...) {
    // uselocale switches only this thread, so concurrent callers elsewhere keep their locale.
    const locale_t previous = uselocale(cLocale());
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets the copy and `args` stays fresh for
    // the writing pass. An error or an empty result leaves `result` empty.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    QString result;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        result = QString::fromUtf8(buffer.data(), length);
    }
    va_end(args);
    uselocale(previous);
    return result;
}

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString middleElided(const QString& text, qsizetype maxLength) {
    if (text.size() <= maxLength)
        return text;
    // One character goes to the ellipsis and an odd one to the start: a limit of 8 keeps 4 and 3.
    const qsizetype kept = std::max<qsizetype>(0, maxLength - 1);
    const qsizetype head = (kept + 1) / 2;
    return text.left(head) + QChar(0x2026) + text.right(kept - head);
}

QString waitText(std::chrono::milliseconds wait) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(wait).count();
    if (minutes >= 1)
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    // Casts round down, so 119 seconds read "1 minute"; below a second, 1 is shown instead of 0.
    const auto seconds = std::max<qint64>(1, std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

} // namespace vantrel::format
