// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/TaggerReply.h"

#include "core/Trim.h"
#include "medication/DrugLexiconCorrector.h"
#include "medication/DrugNames.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace vantrel::TaggerReply {

namespace {

// Reads a model's free-form reply line by line and keeps only what the transcript and fixed rules
// support. Each line is reduced to a span, checked against the transcript, and turned into a
// normalised key without dose words. The key removes duplicates and is looked up among known
// names, while the original span goes to the corrector and the dose search. Classification runs
// from the strongest evidence to the weakest, and a span with none leaves no mention.
constexpr int doseWindow = 20;
constexpr int minimumUncertainKey = 5;
constexpr double resemblance = 0.5;

// Compared with single words of a normalised key, so entries must be lower case and contain no
// spaces.
const QSet<QString>& doseWords() {
    static const QSet<QString> words{
        QStringLiteral("mg"),         QStringLiteral("mcg"),       QStringLiteral("microgram"),
        QStringLiteral("micrograms"), QStringLiteral("milligram"), QStringLiteral("milligrams"),
        QStringLiteral("gram"),       QStringLiteral("grams"),     QStringLiteral("g"),
        QStringLiteral("ml"),         QStringLiteral("mls"),       QStringLiteral("unit"),
        QStringLiteral("units"),      QStringLiteral("iu"),        QStringLiteral("tablet"),
        QStringLiteral("tablets"),    QStringLiteral("capsule"),   QStringLiteral("capsules"),
        QStringLiteral("patch"),      QStringLiteral("patches"),   QStringLiteral("puff"),
        QStringLiteral("puffs"),      QStringLiteral("drop"),      QStringLiteral("drops"),
        QStringLiteral("daily"),      QStringLiteral("nightly"),   QStringLiteral("weekly"),
        QStringLiteral("mane"),       QStringLiteral("nocte"),     QStringLiteral("bd"),
        QStringLiteral("tds"),        QStringLiteral("qid"),       QStringLiteral("od"),
        QStringLiteral("prn"),        QStringLiteral("once"),      QStringLiteral("twice"),
        QStringLiteral("times"),      QStringLiteral("per"),       QStringLiteral("day"),
        QStringLiteral("week"),       QStringLiteral("orally"),    QStringLiteral("po"),
        QStringLiteral("subcut"),
    };
    return words;
}

const QRegularExpression& dosePattern() {
    // The closing word boundary stops the "g" of "3 good" from reading as grams. The lookahead
    // after "ml" rejects a rate such as "5 ml/hour" while "5 ml daily" still counts.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\d+(?:\.\d+)?\s*(?:mg|mcg|micrograms?|milligrams?|grams?|g|ml(?!\s*/)|units?|iu)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isNumeric(const QString& word) {
    // True for an empty word as well; the caller splits with empty parts skipped, so none arrives
    // here.
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isNumber(); });
}

bool occursAsWholeWord(const QString& span, const QString& transcript) {
    // Lookarounds on Unicode letters and digits replace \b, which needs a word character at the
    // span's edge and by default knows only ASCII ones. Escaping makes brackets or dots in the
    // span match literally.
    const QRegularExpression word(QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(span) +
                                      QStringLiteral("(?![\\p{L}\\p{N}])"),
                                  QRegularExpression::CaseInsensitiveOption);
    return word.match(transcript).hasMatch();
}

/// The span a reply line proposes: its first tab field without bullets and straight quotes.
QString spanOfLine(const QString& line) {
    // split() returns at least one part even without a tab, so front() is valid.
    QString field = trim::spacesAndTabs(line.split(QLatin1Char('\t')).front()).toString();
    qsizetype bullets = 0;
    // Spaces are skipped along with the bullets, so nested markers such as "- * " go in one pass.
    while (bullets < field.size() && QStringView(u"-*\u2022 ").contains(field[bullets]))
        ++bullets;
    field.remove(0, bullets);
    return trim::matching(field, [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; }).toString();
}

} // namespace

QList<TaggedDrugMention> parse(const QString& reply, const QString& transcript, const DrugTaggerContext& context) {
    QList<TaggedDrugMention> mentions;
    QSet<QString> seenKeys;
    // Splitting at either character turns "\r\n" into an empty part, which is skipped.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    for (const QString& rawLine : reply.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = trim::spacesAndTabs(rawLine).toString();
        if (line.isEmpty())
            continue;
        const QString span = spanOfLine(line);
        // The raw span is tested here, before normalisation, because the transcript is not
        // normalised either.
        if (span.size() < 2 || !occursAsWholeWord(span, transcript))
            continue;
        const QString key = stripTrailingDoseWords(DrugNames::normalize(span));
        // A span made only of numbers and dose words has an empty key and is no drug mention.
        if (key.isEmpty() || seenKeys.contains(key))
            continue;
        // Recorded before classification, so a key that classifies to nothing is not tried again
        // when a later line repeats it in other wording.
        seenKeys.insert(key);
        if (std::optional<TaggedDrugMention> mention = classify(span, key, transcript, context))
            mentions.append(*mention);
    }
    return mentions;
}

std::optional<TaggedDrugMention> classify(const QString& span, const QString& key, const QString& transcript,
                                          const DrugTaggerContext& context) {
    // The order of the tests matters: an exact known name returns before the corrector could
    // propose a different drug for it.
    if (context.knownNames.contains(key))
        return TaggedDrugMention{span, TaggedMentionStatus::recognized, std::nullopt};
    const QList<DrugNameMatch> matches = context.corrector->findMatches(span);
    // When the corrector finds several matches in one span, the first supplies the suggestion.
    if (!matches.isEmpty())
        return TaggedDrugMention{span, TaggedMentionStatus::corrected, matches.front().suggestion};
    // The length is that of the key, so dose words do not help a short mention reach the minimum.
    // Similarity is tried first and the transcript is scanned only if it falls short.
    if (key.size() >= minimumUncertainKey &&
        (context.corrector->bestSimilarity(key) >= resemblance || hasDoseNearby(span, transcript)))
        return TaggedDrugMention{span, TaggedMentionStatus::uncertain, std::nullopt};
    return std::nullopt;
}

QString stripTrailingDoseWords(const QString& key) {
    QStringList words = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Works from the end and stops at the first other word: "metformin 500 mg bd" loses "bd", "mg"
    // and "500". Numbers and dose words before that point stay.
    while (!words.isEmpty() && (isNumeric(words.back()) || doseWords().contains(words.back())))
        words.removeLast();
    return words.join(QLatin1Char(' '));
}

bool hasDoseNearby(const QString& span, const QString& transcript) {
    if (span.isEmpty())
        return false;
    for (qsizetype at = transcript.indexOf(span, 0, Qt::CaseInsensitive); at >= 0;
         at = transcript.indexOf(span, at + 1, Qt::CaseInsensitive)) {
        // The window is clamped to the transcript and includes the span itself, so a dose inside
        // the span counts. A 10-character span at position 30 gives the range 10 to 60; at
        // position 5 it starts at 0.
        const qsizetype start = std::max<qsizetype>(0, at - doseWindow);
        const qsizetype end = std::min(transcript.size(), at + span.size() + doseWindow);
        if (dosePattern().match(transcript.mid(start, end - start)).hasMatch())
            return true;
    }
    return false;
}

} // namespace vantrel::TaggerReply
