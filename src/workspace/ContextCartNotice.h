// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "session/SessionStore.h"

#include <QString>

#include <optional>

namespace vantrel {

/// The one-line notice under the context cart after a file's text was offered to it.
class ContextCartNotice {
public:
    /// What the extraction of the file found, page by page.
    struct PageCounts {
        qint64 pageCount = 0;
        qint64 pagesWithTextLayer = 0;
        qint64 pagesOCRed = 0;
    };

    /**
     * The notice for `result` of adding the text of `fileName`, with counts in the user's locale grouping
     * and `characterLimit` as the cart's limit; nothing for a whole text added that needed neither OCR nor
     * clean-up.
     */
    static std::optional<QString> forFile(const SessionStore::FileSnippetAddResult& result, const PageCounts& pages,
                                          const QString& fileName, qint64 characterLimit);

    /// ", removed <count> characters of page headers and paperwork", or empty for a count below 1.
    static QString cleanupSuffix(qint64 removedCharacters);
};

} // namespace vantrel
