// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary text (pasted, or pages joined with form feeds) to the clean-up of clinical documents and
// holds it to what the context cart relies on: lines are only ever dropped, never made up or merged, each
// drop is counted under one of the five categories, the lengths are the texts' grapheme counts, and the
// text is trimmed with at most one blank line in a row.

#include "core/Graphemes.h"
#include "evidence/ContextCleanup.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

qint64 nonBlankLines(const QString& text) {
    qint64 count = 0;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\\n\\f]"))))
        if (!line.trimmed().isEmpty())
            ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The protected terms come from the lexicon once; a small fixed list keeps every run alike.
    static const QStringList terms = {QStringLiteral("metformin"), QStringLiteral("paracetamol")};
    const vantrel::ContextCleanup::Result result = vantrel::ContextCleanup::clean(input, terms);

    static const QSet<QString> categories = {QStringLiteral("page_furniture"), QStringLiteral("boilerplate"),
                                             QStringLiteral("admin_grid"), QStringLiteral("running_header"),
                                             QStringLiteral("exact_duplicate")};
    qint64 removed = 0;
    for (auto it = result.removed.cbegin(); it != result.removed.cend(); ++it) {
        if (!categories.contains(it.key()) || it.value() < 1)
            std::abort();
        removed += it.value();
    }
    if (result.originalCharacters != vantrel::graphemes::count(input) ||
        result.cleanedCharacters != vantrel::graphemes::count(result.text))
        std::abort();
    if (result.text != result.text.trimmed() || result.text.contains(QStringLiteral("\n\n\n")) ||
        result.text.contains(QChar(0x000C)))
        std::abort();
    // Carriage returns before line feeds go; others stay inside their line.
    input.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (nonBlankLines(result.text) + removed > nonBlankLines(input))
        std::abort();
    return 0;
}
