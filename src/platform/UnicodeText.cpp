// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace vantrel::UnicodeText {

namespace {

// Lends text to ICU as UTF-16 and returns the result as a QString. Neither function reports an
// error: when ICU fails, lowercase() falls back to Qt's lower-casing and composed() returns the
// text unchanged.
const UChar* utf16(QStringView text) { return reinterpret_cast<const UChar*>(text.utf16()); }

} // namespace

QString lowercase(QStringView text) {
    QString result(text.size(), Qt::Uninitialized);
    for (;;) {
        // Reset on each pass, because ICU does nothing when handed a status that already holds a
        // failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()),
                                            utf16(text), int32_t(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // ICU reports the full length needed, so the next pass fits. "İ" is one unit but
            // lower-cases to two: the first pass overflows with length 2, the second succeeds.
            result.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            return text.toString().toLower();
        result.resize(length);
        return result;
    }
}

QString composed(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toString();
    const icu::UnicodeString input(false, utf16(text), int32_t(text.size()));
    if (nfc->isNormalized(input, status) && U_SUCCESS(status))
        return text.toString();
    // Clears any failure left by the check above, which would otherwise stop normalize() from
    // running.
    status = U_ZERO_ERROR;
    const icu::UnicodeString output = nfc->normalize(input, status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(output.getBuffer()), output.length());
}

} // namespace vantrel::UnicodeText
