// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/EvidenceAnswerParser.h"

#include "core/Trim.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantrel {

namespace {

/// A whole number with an optional sign and ASCII digits only; none when it does not fit 64 bits.
std::optional<qint64> wholeNumber(const QString& text) {
    // The shape is checked first because toLongLong() alone would accept surrounding whitespace;
    // \z also rejects a trailing line feed, which $ would let through.
    static const QRegularExpression shape(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Ungroups the citation count, then splits at commas and trims: "Smith J, 2020, 1,234 citations,
// BMJ" gives "Smith J", "2020", "1234 citations" and "BMJ".
QStringList detailPieces(const QString& details) {
    // "1,234 citations" would otherwise split into a piece "1" (taken as the year) and "234 citations".
    static const QRegularExpression groupedCount(
        QStringLiteral("(?<=^|,)([ \\t]*)([0-9]{1,3}(?:,[0-9]{3})+)(?= citations?[ \\t]*(?:,|$))"));
    QString ungrouped = details;
    // Match offsets refer to the untouched `details`, while `ungrouped` gets shorter with every
    // comma removed; `shift` is the total removed so far, 1 after "1,234".
    qsizetype shift = 0;
    for (auto it = groupedCount.globalMatch(details); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString digits = match.captured(2);
        digits.remove(QLatin1Char(','));
        ungrouped.replace(match.capturedStart(2) - shift, match.capturedLength(2), digits);
        shift += match.capturedLength(2) - digits.size();
    }
    QStringList pieces = ungrouped.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& piece : pieces)
        piece = trim::spacesAndTabs(piece).toString();
    return pieces;
}

struct PendingPaper {
    EvidencePaper paper;
    QString details;
    QStringList abstractLines;
};

// Called once no more abstract lines can follow. Trimming drops blank lines around the abstract
// but keeps those between its paragraphs.
EvidencePaper completed(PendingPaper pending) {
    const EvidenceAnswerParser::Details details = EvidenceAnswerParser::parseDetails(pending.details);
    EvidencePaper paper = std::move(pending.paper);
    paper.authors = details.authors;
    paper.year = details.year;
    paper.citationCount = details.citationCount;
    paper.journal = details.journal;
    paper.abstract = pending.abstractLines.join(QLatin1Char('\n')).trimmed();
    return paper;
}

} // namespace

EvidenceAnswerParser::Details EvidenceAnswerParser::parseDetails(const QString& details) {
    static const QRegularExpression citationPiece(QStringLiteral("\\A[0-9]+ citations?\\z"));
    const QStringList pieces = detailPieces(details);
    qsizetype countAt = -1;
    for (qsizetype i = 0; i < pieces.size() && countAt < 0; ++i) {
        if (citationPiece.match(pieces.at(i)).hasMatch())
            countAt = i;
    }
    // Covers both no count (-1) and a count in first place (0), which has no piece before it to
    // read as year or authors.
    if (countAt < 1)
        return {details, std::nullopt, std::nullopt, {}};

    Details result;
    // A count too large for 64 bits becomes none, yet its piece still divides authors from
    // journal.
    result.citationCount = wholeNumber(pieces.at(countAt).section(QLatin1Char(' '), 0, 0));
    result.year = wholeNumber(pieces.at(countAt - 1));
    // A piece that is no year stays with the authors: "Smith J, Lee K, 5 citations" has countAt 2
    // and keeps both names, while "Smith J, 2020, 5 citations" ends the authors at 1.
    const qsizetype authorsEnd = result.year ? countAt - 1 : countAt;
    result.authors = pieces.mid(0, authorsEnd).join(QStringLiteral(", "));
    result.journal = pieces.mid(countAt + 1).join(QStringLiteral(", "));
    return result;
}

EvidenceSearchResult EvidenceAnswerParser::parse(const QString& query, const QString& text) {
    // The title is matched greedily, so it may contain brackets itself; the URL may hold no
    // whitespace, and its closing parenthesis must be followed by whitespace and the details.
    static const QRegularExpression paperLine(
        QStringLiteral("\\A\\[([0-9]+)\\]\\s+\\[(.+)\\]\\((\\S+?)\\)\\s+\\((.+)\\)\\s*\\z"));
    EvidenceSearchResult result{query, std::nullopt, {}, text};
    std::optional<PendingPaper> pending;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = trim::spacesAndTabs(line).toString();
        const QRegularExpressionMatch match = paperLine.match(line);
        // A paper number that overflows 64 bits gives none, so its line is handled as ordinary
        // text.
        const std::optional<qint64> number = match.hasMatch() ? wholeNumber(match.captured(1)) : std::nullopt;
        if (number) {
            if (pending)
                result.papers.append(completed(std::move(*pending)));
            // Starts from an empty paper, so no abstract lines of the one just moved out carry
            // over.
            pending = PendingPaper{};
            pending->paper.index = *number;
            pending->paper.title = match.captured(2);
            pending->paper.url = match.captured(3);
            pending->details = match.captured(4);
        } else if (pending) {
            // Blank lines are kept too, as paragraph breaks.
            pending->abstractLines.append(line);
        } else if (!result.header && !line.isEmpty()) {
            // Only the first non-empty line before any paper becomes the header; later ones
            // survive just in the raw text.
            result.header = line;
        }
    }
    // The last paper has no following paper line to close it.
    if (pending)
        result.papers.append(completed(std::move(*pending)));
    return result;
}

} // namespace vantrel
