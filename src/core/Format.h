// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <chrono>

namespace vantrel::format {

/**
 * printf-style formatting in the C locale, whatever LC_NUMERIC the process runs under: a full stop is
 * always the decimal separator ("%.2f s" of 0.5 gives "0.50 s", also under a German locale).
 */
QString c(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// `value` with `decimals` digits after a full stop.
QString fixed(double value, int decimals);

/// `text` if it has at most `maxLength` characters, else its start and end around "…", `maxLength` in all:
/// a quoted path or name never turns a sentence for people into a page.
QString middleElided(const QString& text, qsizetype maxLength);

/// A wait in words, in whole minutes from a minute on, else in whole seconds: "5 minutes", "1 second".
QString waitText(std::chrono::milliseconds wait);

} // namespace vantrel::format
