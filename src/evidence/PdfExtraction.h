// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/// The text of one PDF file, page by page.
struct PdfExtraction {
    QString text;      ///< `pages` joined with a blank line
    QStringList pages; ///< one trimmed entry per page that yielded text, in page order
    qint64 pageCount = 0;
    qint64 pagesWithTextLayer = 0; ///< pages whose own text layer held text
    qint64 pagesOCRed = 0;         ///< pages whose text came from recognition

    bool operator==(const PdfExtraction&) const = default;
};

} // namespace vantrel
