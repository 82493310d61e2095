// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/MedicationHighlights.h"

#include "medication/DrugLexicon.h"
#include "medication/DrugNames.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vantrel::MedicationHighlights {

namespace {

// Turns the results of a medication check into phrases to mark in a note, and a marked phrase into
// a ranked list of replacement drugs. The first half filters tags and findings, keeps the phrases
// that occur in the text and orders them by length. The second half starts from one such
// highlight, takes the words after it as context and asks the lexicon for candidates. The
// highlight's kind decides whether its own span or the check's uncertain spans are ranked. Nothing
// is kept between calls.
constexpr int pickMenuLimit = 5;
// Larger than the menu limit because candidates of several spans are merged and one name is
// filtered out before the final cut to five.
constexpr int perSpanLimit = 10;
// Counted in UTF-16 units, as QString counts, and so may end in the middle of a word.
constexpr int contextLimit = 48;

// A plain substring search, so a phrase inside a longer word also counts as occurring.
bool occursIn(const QString& text, const QString& phrase) { return text.contains(phrase, Qt::CaseInsensitive); }

} // namespace

QList<TaggedDrugMention> uncertainMentions(const QList<TaggedDrugMention>& tags) {
    QList<TaggedDrugMention> result;
    std::copy_if(tags.cbegin(), tags.cend(), std::back_inserter(result),
                 [](const TaggedDrugMention& tag) { return tag.status == TaggedMentionStatus::uncertain; });
    return result;
}

QList<DrugMentionFinding> inventedFindings(const QList<DrugMentionFinding>& findings) {
    QList<DrugMentionFinding> result;
    std::copy_if(findings.cbegin(), findings.cend(), std::back_inserter(result),
                 [](const DrugMentionFinding& finding) { return finding.issue == DrugMentionIssue::invented; });
    return result;
}

QStringList mentionVariants(const QString& span) {
    // The second group needs at least two characters, so "a b" yields no shorter variant. The
    // whitespace after the article is required, which keeps a word such as "theophylline" intact.
    static const QRegularExpression article(QStringLiteral(R"(^(the|a|an|his|her|their)\s+(.{2,})$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = span.trimmed();
    if (trimmed.isEmpty())
        return {};
    QStringList variants{trimmed};
    const QRegularExpressionMatch match = article.match(trimmed);
    if (match.hasMatch()) {
        const QString bare = match.captured(2).trimmed();
        if (!bare.isEmpty() && bare.toLower() != trimmed.toLower())
            variants.append(bare);
    }
    return variants;
}

QList<MedicationHighlight> highlights(const QList<TaggedDrugMention>& tags, const QList<DrugMentionFinding>& findings,
                                      const QString& text) {
    if (text.isEmpty())
        return {};
    // Shared by both loops and keyed in lower case, so a phrase already marked uncertain is not
    // marked again as invented.
    QSet<QString> seen;
    QList<MedicationHighlight> result;
    for (const TaggedDrugMention& mention : uncertainMentions(tags)) {
        for (const QString& variant : mentionVariants(mention.span)) {
            if (variant.isEmpty() || !occursIn(text, variant) || seen.contains(variant.toLower()))
                continue;
            seen.insert(variant.toLower());
            // The highlight's text is the variant found in the note, while its rank span stays the
            // full mention. If only "metaformin" occurs for the mention "the metaformin", the
            // first is marked and the second is ranked.
            result.append({variant, MedicationHighlight::Kind::uncertain, mention.span,
                           QStringLiteral("Unrecognised medication \u2014 click to pick the intended drug")});
        }
    }
    for (const DrugMentionFinding& finding : inventedFindings(findings)) {
        if (finding.name.isEmpty() || !occursIn(text, finding.name) || seen.contains(finding.name.toLower()))
            continue;
        seen.insert(finding.name.toLower());
        result.append({finding.name, MedicationHighlight::Kind::invented, finding.name,
                       finding.detail + QStringLiteral(" Click to pick the intended drug.")});
    }
    // Puts "the metaformin" (14 characters) before "metaformin" (10). Being stable, the sort keeps
    // uncertain phrases ahead of invented ones of equal length.
    std::stable_sort(result.begin(), result.end(), [](const MedicationHighlight& a, const MedicationHighlight& b) {
        return DrugNames::characterCount(a.text) > DrugNames::characterCount(b.text);
    });
    return result;
}

// No value means the phrase is empty or absent; a phrase at the very end of the text gives an
// empty string instead.
std::optional<QString> textAfterMention(const QString& phrase, const QString& text, int limit) {
    if (phrase.isEmpty())
        return std::nullopt;
    const qsizetype at = text.indexOf(phrase, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    // A negative limit is raised to 0 because QString::left returns the whole string for a
    // negative count.
    return text.mid(at + phrase.size()).left(std::max(limit, 0));
}

QList<DrugCandidate> inventedCandidates(const QString& rankSpan, const QStringList& uncertainSpans,
                                        const std::optional<QString>& context, const QList<DrugEntry>& entries) {
    const QStringList names = uncertainSpans.isEmpty() ? QStringList{rankSpan} : uncertainSpans;
    QHash<QString, DrugCandidate> best;
    for (const QString& name : names) {
        for (const DrugCandidate& candidate : DrugLexicon::candidates(name, context, perSpanLimit, entries)) {
            // The invented name is what the user wants to replace, so it is not offered as its own
            // replacement.
            if (candidate.name.compare(rankSpan, Qt::CaseInsensitive) == 0)
                continue;
            const QString key = candidate.name.toLower();
            const auto stored = best.constFind(key);
            // On equal scores the candidate stored first stays.
            if (stored == best.cend() || stored->score < candidate.score)
                best.insert(key, candidate);
        }
    }
    // QHash returns its values in no defined order, so the sort must come before the cut to five.
    QList<DrugCandidate> result = best.values();
    std::sort(result.begin(), result.end(), DrugLexicon::rankedBefore);
    return result.mid(0, pickMenuLimit);
}

QList<DrugCandidate> candidatesForHighlight(const MedicationHighlight& highlight, const MedicationCheckState& check,
                                            const QString& body, const QList<DrugEntry>& entries) {
    // Searches for the highlighted text and not the rank span, which may contain an article that
    // the note lacks.
    const std::optional<QString> context = textAfterMention(highlight.text, body, contextLimit);
    if (highlight.kind == MedicationHighlight::Kind::uncertain)
        return DrugLexicon::candidates(highlight.rankSpan, context, pickMenuLimit, entries);
    QStringList spans;
    for (const TaggedDrugMention& mention : uncertainMentions(check.tags))
        spans.append(mention.span);
    // Ranks against the mentions left unrecognised in the dictation, since the invented name may
    // stand where one of them belongs. An empty list makes the callee fall back to the rank span.
    return inventedCandidates(highlight.rankSpan, spans, context, entries);
}

} // namespace vantrel::MedicationHighlights
