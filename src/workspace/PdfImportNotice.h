// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "evidence/ContextCart.h"
#include "evidence/PdfExtraction.h"

#include <QString>

#include <optional>

namespace vantrel {

/// The one-line notices the context cart shows after a PDF import.
namespace PdfImportNotice {

/// ", removed " and the count (locale digit grouping) " characters of page headers and paperwork"; empty below 1.
QString cleanupSuffix(qint64 removedCharacters);

/// What the cart says about adding `fileName`'s extraction: none for a plain text-layer file added whole with
/// nothing removed. `limit` is the cart's character limit.
std::optional<QString> forAddition(const ContextCart::FileSnippetAddResult& result, const PdfExtraction& extraction,
                                   const QString& fileName, int limit);

QString cancelled(const QString& fileName);
/// `refusedName` was chosen while `runningName` was still being imported.
QString busy(const QString& runningName, const QString& refusedName);
/// `description` is the extraction error's sentence for people.
QString failed(const QString& fileName, const QString& description);

} // namespace PdfImportNotice

} // namespace vantrel
