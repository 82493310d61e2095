// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel::UnicodeText {

/// Full lower-casing by ICU's root rules (one character may become several), the same in every locale.
QString lowercase(QStringView text);

/// The canonically composed form (NFC): equivalent spellings of one text become the same code units.
QString composed(QStringView text);

} // namespace vantrel::UnicodeText
