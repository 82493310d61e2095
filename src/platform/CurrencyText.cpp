// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CurrencyText.h"

#include <memory>
#include <unicode/unum.h>

namespace vantrel {

// Formats an amount of money through ICU's C number formatter, opened for the locale and then
// switched to the wanted currency. The formatter lives for one call and is closed on every return
// path; a failing ICU status ends in nullopt.
std::optional<QString> formatCurrency(double amount, const QString& isoCode, const QString& localeName,
                                      int maxFractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = localeName.toLatin1();
    std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(
        unum_open(UNUM_CURRENCY, nullptr, 0, locale.constData(), nullptr, &status), &unum_close);
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    unum_setTextAttribute(format.get(), UNUM_CURRENCY_CODE, reinterpret_cast<const UChar*>(isoCode.utf16()),
                          int32_t(isoCode.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, maxFractionDigits);
    // A minimum still above the new maximum, say 2 against 0, would contradict it, so it is
    // lowered to match.
    if (unum_getAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS) > maxFractionDigits)
        unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, maxFractionDigits);
    QString text(64, Qt::Uninitialized);
    int32_t length = unum_formatDouble(format.get(), amount, reinterpret_cast<UChar*>(text.data()),
                                       int32_t(text.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) { // a huge amount written out in full
        // ICU calls return at once when handed a failing status, so it is cleared before the
        // retry; the length from the first call is the full size needed.
        status = U_ZERO_ERROR;
        text.resize(length);
        length = unum_formatDouble(format.get(), amount, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                   nullptr, &status);
    }
    if (U_FAILURE(status) || length <= 0)
        return std::nullopt;
    text.truncate(length);
    return text;
}

} // namespace vantrel
