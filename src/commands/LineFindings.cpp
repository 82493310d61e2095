// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/LineFindings.h"

#include "commands/LineEditVocabulary.h"
#include "commands/LineWords.h"
#include "commands/NumberWords.h"

#include <QHash>

namespace vantrel {

namespace {

using Words = QList<LineWords::Word>;
using Role = LineEditVocabulary::Role;

// Only content tokens become findings in LineFindings::of(); the other three types steer its
// negation state and leave nothing in the result.
enum class Type { content, negationBefore, negationAfter, scopeEnd };

// One step of the walk in LineFindings::of(). `kind` and `word` are filled for content tokens
// only; `start` and `end` are offsets into the text given to Reader, for words of an expansion
// too.
struct Token {
    Type type = Type::content;
    LineFindings::Kind kind = LineFindings::Kind::word;
    QString word;
    qsizetype start = 0;
    qsizetype end = 0;
    bool clauseStarts = false; ///< a clause ends before it
};

bool isSide(const QString& word) { return word == u"left" || word == u"right" || word == u"bilateral"; }

// The empty test is needed because all_of() holds for an empty range. A word that mixes digits and
// letters, such as "10mg", is not digits and goes on to the later readings.
bool isDigits(const QString& word) {
    return !word.isEmpty() && std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); });
}

/// Reads `text` into tokens. The words of an expansion ("SOB" as "shortness of breath") are read at
/// `depth` 1 with the span of what they stand for, and are not expanded again.
class Reader {
public:
    // Mentions are keyed by the offset where they start, so read() can look one up from the word
    // it stands at. The text is held by reference and must outlive the Reader.
    Reader(const QString& text, const KnownDrugNames& drugs) : m_text(text), m_words(LineWords::of(text)) {
        for (const KnownDrugNames::Mention& mention : drugs.mentions(m_words))
            m_drugAt.insert(mention.start, mention);
    }

    // Call this once: it appends to `m_tokens` and then moves the list out.
    QList<Token> tokens() {
        read(m_text, m_words, 0, -1, -1);
        return std::move(m_tokens);
    }

private:
    // `first` is the caller's pending clause mark. It is cleared here, so only the first token
    // after a clause end carries it.
    void push(Token token, bool& first) {
        token.clauseStarts = token.clauseStarts || first;
        first = false;
        m_tokens.append(std::move(token));
    }

    /// `spanStart` >= 0: every token of `words` stands at that span (an expansion).
    void read(const QString& text, const Words& words, int depth, qsizetype spanStart, qsizetype spanEnd) {
        const LineEditVocabulary& vocabulary = LineEditVocabulary::shared();
        bool clauseStarts = false;
        for (qsizetype i = 0; i < words.size();) {
            const LineWords::Word& word = words.at(i);
            // The mark stays pending until a token is pushed, so a clause that opens with a
            // function word or a pseudo-negation still passes it to its first real token.
            if (i > 0 && LineWords::clauseEndsBetween(text, words.at(i - 1).end, word.start))
                clauseStarts = true;
            const auto spanOf = [&](qsizetype last) {
                return spanStart >= 0 ? std::pair{spanStart, spanEnd} : std::pair{word.start, words.at(last).end};
            };
            const auto content = [&](LineFindings::Kind kind, const QString& canonical, qsizetype last) {
                const auto [start, end] = spanOf(last);
                push({Type::content, kind, canonical, start, end, clauseStarts}, clauseStarts);
            };
            // Drugs come before the vocabulary, so a name is taken whole even when one of its
            // words is also a phrase there. Only depth 0 may look: `m_drugAt` holds offsets into
            // the text itself, while the words of an expansion are counted from the start of the
            // expansion.
            if (depth == 0) {
                if (const auto mention = m_drugAt.constFind(word.start); mention != m_drugAt.constEnd()) {
                    qsizetype last = i;
                    // Takes in each further word that ends within the mention, so a name of two
                    // words gives one finding and its second word is not read again.
                    while (last + 1 < words.size() && words.at(last + 1).end <= mention->end)
                        ++last;
                    content(LineFindings::Kind::drug, QStringLiteral("drug:%1").arg(mention->drug), last);
                    i = last + 1;
                    continue;
                }
            }
            const LineEditVocabulary::Phrase phrase = vocabulary.phraseAt(words, i, depth == 0);
            if (phrase.length > 0) {
                const qsizetype last = i + phrase.length - 1;
                const auto [start, end] = spanOf(last);
                switch (phrase.role) {
                case Role::negationBefore:
                    push({Type::negationBefore, {}, {}, start, end, clauseStarts}, clauseStarts);
                    break;
                case Role::negationAfter:
                    push({Type::negationAfter, {}, {}, start, end, clauseStarts}, clauseStarts);
                    break;
                case Role::scopeEnd:
                    push({Type::scopeEnd, {}, {}, start, end, clauseStarts}, clauseStarts);
                    break;
                // Pushes nothing but still uses up the phrase, so a negation word inside it is
                // never read on its own and opens no scope.
                case Role::pseudoNegation:
                    break;
                case Role::action:
                    content(LineFindings::Kind::action, QStringLiteral("action:") + phrase.value, last);
                    break;
                case Role::sameMeaning: {
                    const bool before = clauseStarts;
                    const qsizetype tokensBefore = m_tokens.size();
                    // The abbreviation's own span goes down with the expansion, so each finding
                    // from it points at what is written in the text.
                    read(phrase.value, LineWords::of(phrase.value), depth + 1, start, end);
                    // The nested read() has a clause mark of its own that starts out false, so a
                    // clause end before the abbreviation has to be put on its first token here.
                    if (before && m_tokens.size() > tokensBefore)
                        m_tokens[tokensBefore].clauseStarts = true;
                    // An expansion that gave no tokens leaves the mark pending for the next word;
                    // otherwise it has been used.
                    clauseStarts = before && m_tokens.size() == tokensBefore;
                    break;
                }
                }
                i = last + 1;
                continue;
            }
            if (isDigits(word.lower)) {
                i = readDigits(text, words, i, content);
                continue;
            }
            if (const std::optional<NumberWords::Number> number = NumberWords::at(text, words, i)) {
                content(LineFindings::Kind::number, QLatin1Char('#') + number->canonical(), i + number->length - 1);
                i += number->length;
                continue;
            }
            // The stem is taken before the side test, and it is the stem that is stored, so "knee"
            // and "knees" give the same finding.
            if (!vocabulary.isFunctionWord(word.lower)) {
                const QString stemmed = LineFindings::stem(word.lower);
                content(isSide(stemmed) ? LineFindings::Kind::side : LineFindings::Kind::word, stemmed, i);
            }
            ++i;
        }
    }

    /// "2.5", "148/92", "3/7" after "x" or "for" (3 days), or a count; returns the index after it.
    template <typename Content>
    qsizetype readDigits(const QString& text, const Words& words, qsizetype i, const Content& content) {
        // Needs a word after `a`, which is why `nextDigits` is settled before it is called.
        const auto between = [&](qsizetype a) {
            return text.sliced(words.at(a).end, words.at(a + 1).start - words.at(a).end);
        };
        const bool nextDigits = i + 1 < words.size() && isDigits(words.at(i + 1).lower);
        const QString joint = nextDigits ? between(i) : QString();
        const QString& first = words.at(i).lower;
        // "2.5" arrives as the words "2" and "5" and leaves as "#2.5". Taking both at once also
        // keeps the point from counting as a clause end, since read() goes on after the second
        // word. The separator is kept as written.
        if (nextDigits && (joint == u"." || joint == u",")) {
            content(LineFindings::Kind::number, QLatin1Char('#') + first + joint + words.at(i + 1).lower, i + 1);
            return i + 2;
        }
        if (nextDigits && joint == u"/") {
            const QString& second = words.at(i + 1).lower;
            static const QHash<QString, QString> periods{{"7", "day"}, {"52", "week"}, {"12", "month"}};
            const bool course = i > 0 && (words.at(i - 1).lower == u"x" || words.at(i - 1).lower == u"for");
            // After "x" or "for", "3/7" becomes "#3" and "day", both spanning "3/7". The periods
            // are singular because stem() makes "days" into "day". Without the lead-in it stays
            // one number, "#3/7", as "148/92" does.
            if (course && periods.contains(second)) {
                content(LineFindings::Kind::number, QLatin1Char('#') + first, i + 1);
                content(LineFindings::Kind::word, periods.value(second), i + 1);
            } else {
                content(LineFindings::Kind::number, QLatin1Char('#') + first + u'/' + second, i + 1);
            }
            return i + 2;
        }
        content(LineFindings::Kind::number, QLatin1Char('#') + first, i);
        return i + 1;
    }

    const QString& m_text;
    Words m_words;
    QHash<qsizetype, KnownDrugNames::Mention> m_drugAt;
    QList<Token> m_tokens;
};

} // namespace

// For a number or side the binding is part of the key and the negation is not: "pressure 148/92"
// gives "#148/92|pressure" and "left knee" gives "left|>knee". Other findings carry their negation
// instead, as in "chest|no".
QString LineFindings::Finding::key() const {
    if (kind == Kind::number || kind == Kind::side)
        return word + u'|' + anchor;
    return word + (negated ? QStringLiteral("|no") : QString());
}

QString LineFindings::stem(const QString& lower) {
    // "allergies" becomes "allergy". Four-letter words fall through to the next rule, so "dies"
    // becomes "die" and not "dy".
    if (lower.size() > 4 && lower.endsWith(QLatin1String("ies")))
        return lower.chopped(3) + u'y';
    // The excluded endings keep singulars such as "loss", "virus" and "diagnosis" whole.
    if (lower.size() > 3 && lower.endsWith(u's') && !lower.endsWith(QLatin1String("ss")) &&
        !lower.endsWith(QLatin1String("us")) && !lower.endsWith(QLatin1String("is")))
        return lower.chopped(1);
    return lower;
}

// Works in two stages: the walk over the tokens makes the findings and settles their negation,
// then sides and numbers are bound to their neighbours. `clauseOf` runs parallel to `findings`, so
// both must be appended together.
QList<LineFindings::Finding> LineFindings::of(const QString& text, const KnownDrugNames& drugs) {
    const QList<Token> tokens = Reader(text, drugs).tokens();
    QList<Finding> findings;
    QList<int> clauseOf;
    int clause = 0;
    bool negating = false;
    // Index of the first finding a backward negation may still reach; `negatedFrom` is the number
    // of findings there were when the open negation began.
    qsizetype scopeStart = 0;
    qsizetype negatedFrom = 0;
    // A negation written before its findings that finds none after it governs those before it ("PE ruled out").
    const auto endScope = [&] {
        if (negating && negatedFrom == findings.size())
            for (qsizetype i = scopeStart; i < negatedFrom; ++i)
                findings[i].negated = true;
        negating = false;
        scopeStart = findings.size();
    };
    for (const Token& token : tokens) {
        // The old scope is closed before the token is looked at, since the token may itself be a
        // negation that belongs to the new clause.
        if (token.clauseStarts) {
            endScope();
            ++clause;
        }
        switch (token.type) {
        case Type::negationBefore:
            // A second negation in an open scope keeps the first one's mark. Were it moved, a
            // trailing negation would look as if it had no findings after it, and endScope() would
            // negate affirmed findings written before the first.
            if (!negating)
                negatedFrom = findings.size();
            negating = true;
            break;
        case Type::negationAfter:
            for (qsizetype i = scopeStart; i < findings.size(); ++i)
                findings[i].negated = true;
            // Findings already negated are left behind, so a later negation of this type reaches
            // only those written since.
            scopeStart = findings.size();
            break;
        case Type::scopeEnd:
            // Ends the negation but not the clause: `clause` is unchanged, so a number or side can
            // still be bound across a "but".
            endScope();
            break;
        case Type::content:
            findings.append({token.kind, token.word, {}, negating, token.start, token.end, 0, 0, {}});
            clauseOf.append(clause);
            break;
        }
    }
    // No token follows the last clause to close it, so a negation still open at the end of the
    // text is settled here.
    endScope();
    // A side qualifies the next finding of its clause; a number measures what stands on either side of it
    // ("pressure 148/92", "Ramipril 10 mg").
    const auto isAnchor = [](const Finding& f) { return f.kind != Kind::side && f.kind != Kind::number; };
    // For each finding, the nearest anchor on either side within its clause, or -1. Sides and
    // numbers are passed over, so two numbers in a row share the same neighbours.
    QList<qsizetype> previousOf(findings.size(), -1);
    QList<qsizetype> nextOf(findings.size(), -1);
    for (qsizetype i = 0, previous = -1; i < findings.size(); ++i) {
        if (previous >= 0 && clauseOf[previous] != clauseOf[i])
            previous = -1;
        // Stored before `previous` moves on, so that a finding is never its own neighbour; the
        // loop below does the same from the other end.
        previousOf[i] = previous;
        if (isAnchor(findings[i]))
            previous = i;
    }
    for (qsizetype i = findings.size() - 1, next = -1; i >= 0; --i) {
        if (next >= 0 && clauseOf[next] != clauseOf[i])
            next = -1;
        nextOf[i] = next;
        if (isAnchor(findings[i]))
            next = i;
    }
    for (qsizetype i = 0; i < findings.size(); ++i) {
        Finding& finding = findings[i];
        // A side looks forward only, so in "knee left" the side stays unbound.
        const qsizetype previous = finding.kind == Kind::number ? previousOf[i] : -1;
        const qsizetype next = nextOf[i];
        if (finding.kind != Kind::number && finding.kind != Kind::side)
            continue;
        if (previous >= 0) {
            finding.anchor = findings[previous].word;
            finding.anchorStarts.append(findings[previous].start);
            finding.anchorStart = findings[previous].start;
            finding.anchorEnd = findings[previous].end;
        }
        if (next >= 0) {
            // The ">" marks what follows, so "pressure 148/92" and "148/92 pressure" get different
            // anchors, "pressure" and ">pressure".
            finding.anchor += u'>' + findings[next].word;
            finding.anchorStarts.append(findings[next].start);
            // With neighbours on both sides the anchor runs from the start of the first to the end
            // of the second, the number itself included.
            if (previous < 0)
                finding.anchorStart = findings[next].start;
            finding.anchorEnd = findings[next].end;
        }
    }
    return findings;
}

} // namespace vantrel
