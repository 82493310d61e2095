// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/LineEditVocabulary.h"

#include <QFile>

#include <algorithm>

// The table lives in a static library: without this call the linker may drop it.
static void initCommandResources() { Q_INIT_RESOURCE(commands); }

namespace vantrel {

namespace {

// Parses the built-in word table into a phrase index, word sets and opposite pairs, then answers
// lookups from them. The constructor follows the current section heading to decide where a line
// goes, and add() files phrases under their first word. phraseAt() relies on the longest-first
// sort that ends the constructor. Nothing changes after construction, so the shared instance can
// be read from several threads.
QString tableText() {
    initCommandResources();
    QFile file(QStringLiteral(":/commands/LineEditWords.txt"));
    // Built in, so it opens.
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Splits table forms as LineWords splits the text, since phraseAt() compares the two word by word.
QStringList wordsOf(const QString& form) {
    QStringList words;
    for (const LineWords::Word& word : LineWords::of(form))
        words.append(word.lower);
    return words;
}

// Only the first character of the preceding word is tested; at index 0 there is none, so the
// answer is false.
bool followsNumber(const QList<LineWords::Word>& words, qsizetype at) {
    return at > 0 && words.at(at - 1).lower.front().isDigit();
}

} // namespace

const LineEditVocabulary& LineEditVocabulary::shared() {
    // A local static is initialised once even when several threads arrive together.
    static const LineEditVocabulary vocabulary(tableText());
    return vocabulary;
}

LineEditVocabulary::LineEditVocabulary(const QString& table) {
    QString section;
    for (QString line : table.split(QLatin1Char('\n'))) {
        // A # starts a comment anywhere in a line, so no entry can contain one.
        if (const qsizetype comment = line.indexOf(QLatin1Char('#')); comment >= 0)
            line.truncate(comment);
        // Lowering the case here means lookups must pass lower-case words, and headings match in
        // any case.
        line = line.trimmed().toLower();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.sliced(1, line.size() - 2);
            continue;
        }
        // Both are -1 when the sign is absent; the > 0 tests below also turn away a line with
        // nothing to its left.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (section == u"negation before") {
            add(Role::negationBefore, line, {});
        } else if (section == u"negation after") {
            add(Role::negationAfter, line, {});
        } else if (section == u"pseudo negation") {
            add(Role::pseudoNegation, line, {});
        } else if (section == u"scope end") {
            add(Role::scopeEnd, line, {});
        } else if (section == u"removal") {
            m_removal.insert(line);
        } else if (section == u"removal of an item") {
            m_itemRemoval.insert(line);
        } else if (section == u"function words") {
            m_function.insert(line);
        } else if ((section == u"action" || section == u"same meaning") && equals > 0) {
            const QString value = line.left(equals).trimmed();
            const Role role = section == u"action" ? Role::action : Role::sameMeaning;
            // The canonical form reads as itself, so that "once daily" and "od" give the same words.
            add(role, value, value);
            for (const QString& form : line.sliced(equals + 1).split(QLatin1Char(',')))
                add(role, form.trimmed(), value);
        } else if (section == u"opposites" && bar > 0) {
            const QString a = line.left(bar).trimmed();
            const QString b = line.sliced(bar + 1).trimmed();
            // Stored both ways round, so areOpposites() needs a single lookup whichever word comes
            // first.
            m_opposites.insert({a, b});
            m_opposites.insert({b, a});
        } else if (section == u"opposite prefixes" && bar > 0) {
            // The right side may be empty: "ab|" pairs "abnormal" with "normal".
            m_oppositePrefixes.append({line.left(bar).trimmed(), line.sliced(bar + 1).trimmed()});
        }
    }
    // phraseAt() returns the first entry that fits, so this order makes it the longest; equal
    // lengths keep the table's order.
    for (QList<Entry>& entries : m_byFirstWord)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.words.size() > b.words.size(); });
}

void LineEditVocabulary::add(Role role, const QString& form, const QString& value) {
    const QStringList words = wordsOf(form);
    if (words.isEmpty())
        return;
    m_byFirstWord[words.first()].append({words, {role, words.size(), value}});
}

LineEditVocabulary::Phrase LineEditVocabulary::phraseAt(const QList<LineWords::Word>& words, qsizetype at,
                                                        bool sameMeaning) const {
    // The caller must pass an index inside the list.
    const auto entries = m_byFirstWord.constFind(words.at(at).lower);
    if (entries == m_byFirstWord.constEnd())
        return {};
    for (const Entry& entry : *entries) {
        // Skipping rather than stopping lets a shorter entry, or one of another role, still match.
        if (at + entry.words.size() > words.size() || (!sameMeaning && entry.phrase.role == Role::sameMeaning))
            continue;
        if (entry.words.size() == 1 && entry.words.first().size() == 1 && followsNumber(words, at))
            continue;
        bool fits = true;
        for (qsizetype i = 0; i < entry.words.size() && fits; ++i)
            fits = words.at(at + i).lower == entry.words.at(i);
        if (fits)
            return entry.phrase;
    }
    // Only length 0 marks a miss: the role still holds its default, pseudoNegation, so check the
    // length first.
    return {};
}

bool LineEditVocabulary::areOpposites(const QString& a, const QString& b) const {
    if (m_opposites.contains({a, b}))
        return true;
    for (const auto& [one, other] : m_oppositePrefixes) {
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
            // With a pair "hyper|hypo", "hypertension" and "hypotension" both leave "tension", 7
            // letters, and count as opposites. A remainder under 4 letters is not enough. The
            // startsWith tests come first because sliced() needs a position within the word.
            if (x.startsWith(one) && y.startsWith(other) && x.sliced(one.size()) == y.sliced(other.size()) &&
                x.size() - one.size() >= 4)
                return true;
        }
    }
    return false;
}

} // namespace vantrel
