// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/**
 * `amount` of the currency `isoCode` ("USD") as the locale `localeName` ("en_US", "de_DE") writes money, with
 * at most `maxFractionDigits` digits after the separator: 12.5 USD in en_US is "$12.50". Nothing when ICU
 * cannot make or use a formatter for them. Thread-safe.
 */
std::optional<QString> formatCurrency(double amount, const QString& isoCode, const QString& localeName,
                                      int maxFractionDigits);

} // namespace vantrel
