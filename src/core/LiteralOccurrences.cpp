// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LiteralOccurrences.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vantrel::literals {

namespace {

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark() || c.isSurrogate(); }

bool isWordCharacterAt(const QString& text, qsizetype at) {
    return at >= 0 && at < text.size() && isWordCharacter(text.at(at));
}

/// A text as the search reads it, with where each of its units begins in the original (one entry more: the
/// original's length), so that a match maps back onto the original whatever the folding merged.
struct Folded {
    QString units;
    std::vector<qsizetype> origin;
};

Folded fold(const QString& text, const ClaimOptions& options) {
    Folded folded;
    folded.units.reserve(text.size());
    folded.origin.reserve(size_t(text.size()) + 1);
    for (qsizetype at = 0; at < text.size();) {
        const QChar c = text.at(at);
        folded.origin.push_back(at);
        if (options.anySpacing && c.isSpace()) {
            folded.units.append(QLatin1Char(' '));
            while (at < text.size() && text.at(at).isSpace())
                ++at;
            continue;
        }
        folded.units.append(options.anyCase ? c.toCaseFolded() : c);
        ++at;
    }
    folded.origin.push_back(text.size());
    return folded;
}

/// Every needle in one left-to-right pass (Aho–Corasick): goto edges in one hash table, failure links and,
/// per state, the nearest state on its failure chain that ends a needle.
class KeywordAutomaton {
public:
    explicit KeywordAutomaton(const QStringList& keys) : m_states(1) {
        for (qsizetype index = 0; index < keys.size(); ++index) {
            const QString& key = keys.at(index);
            if (key.isEmpty())
                continue;
            int state = 0;
            for (const QChar c : key) {
                const auto [edge, added] = m_edges.try_emplace(edgeKey(state, c), int(m_states.size()));
                if (added)
                    m_states.push_back(State{});
                state = edge->second;
            }
            m_states[size_t(state)].ends.push_back(index);
        }
        linkFailures();
    }

    /// Calls `found(needle, end)` for every occurrence, `end` one past its last unit.
    template <class Found>
    void scan(const QString& text, Found found) const {
        int state = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            state = advance(state, text.at(at));
            for (int ending = state; ending > 0; ending = m_states[size_t(ending)].output) {
                for (const qsizetype needle : m_states[size_t(ending)].ends)
                    found(needle, at + 1);
            }
        }
    }

private:
    struct State {
        int failure = 0;
        int output = 0; ///< the nearest proper suffix state that ends a needle; 0 when none
        std::vector<qsizetype> ends;
    };

    static quint64 edgeKey(int state, QChar c) { return (quint64(quint32(state)) << 16) | c.unicode(); }

    int transition(int state, QChar c) const {
        const auto edge = m_edges.find(edgeKey(state, c));
        return edge == m_edges.end() ? -1 : edge->second;
    }

    int advance(int state, QChar c) const {
        for (;;) {
            const int next = transition(state, c);
            if (next >= 0)
                return next;
            if (state == 0)
                return 0;
            state = m_states[size_t(state)].failure;
        }
    }

    // Breadth first over the trie, so that a state's failure target is linked before the state itself.
    void linkFailures() {
        std::vector<std::vector<std::pair<QChar, int>>> children(m_states.size());
        for (const auto& [key, child] : m_edges)
            children[size_t(key >> 16)].push_back({QChar(char16_t(key & 0xFFFF)), child});
        std::vector<int> queue{0};
        for (size_t head = 0; head < queue.size(); ++head) {
            const int parent = queue[head];
            for (const auto& [c, child] : children[size_t(parent)]) {
                State& state = m_states[size_t(child)];
                state.failure = parent == 0 ? 0 : advance(m_states[size_t(parent)].failure, c);
                const State& failure = m_states[size_t(state.failure)];
                state.output = failure.ends.empty() ? failure.output : state.failure;
                queue.push_back(child);
            }
        }
    }

    std::vector<State> m_states;
    std::unordered_map<quint64, int> m_edges;
};

/// Which units of the text are claimed. An occurrence is tested and claimed unit by unit: each costs its
/// length, so the whole claim costs the text plus the occurrences found, with no term growing faster.
class Claims {
public:
    explicit Claims(qsizetype textLength) : m_taken(size_t(textLength), 0) {}

    bool overlaps(qsizetype start, qsizetype end) const {
        return std::any_of(m_taken.begin() + start, m_taken.begin() + end, [](char taken) { return taken != 0; });
    }
    void add(qsizetype start, qsizetype end) { std::fill(m_taken.begin() + start, m_taken.begin() + end, char(1)); }

private:
    std::vector<char> m_taken;
};

/// The text and the needles as the search reads them, with each occurrence in the text's own positions.
/// Needles that read the same are searched once: a dictation repeats its identifiers, and each copy searched
/// would report every occurrence of all the others.
class Search {
public:
    Search(const QString& text, const QStringList& needles, const ClaimOptions& options)
        : m_text(text), m_folded(fold(text, options)), m_options(options), m_reserved(text.size()) {
        QHash<QString, qsizetype> indexOfKey;
        QHash<QString, qsizetype> indexOfNeedle; // a needle seen before is not folded again
        m_keyOf.reserve(size_t(needles.size()));
        for (const QString& needle : needles) {
            if (const auto seen = indexOfNeedle.constFind(needle); seen != indexOfNeedle.cend()) {
                m_keyOf.push_back(*seen);
                continue;
            }
            const QString key = fold(needle, options).units;
            auto known = indexOfKey.constFind(key);
            if (known == indexOfKey.cend()) {
                known = indexOfKey.insert(key, m_keys.size());
                m_keys.append(key);
            }
            indexOfNeedle.insert(needle, *known);
            m_keyOf.push_back(*known);
        }
        for (const Occurrence& reserved : options.reserved) {
            const qsizetype start = std::clamp<qsizetype>(reserved.start, 0, text.size());
            m_reserved.add(start, std::clamp<qsizetype>(reserved.start + reserved.length, start, text.size()));
        }
    }

    qsizetype keyCount() const { return m_keys.size(); }
    /// The index of the key `needle` reads as; needles that read the same share it.
    qsizetype keyOf(qsizetype needle) const { return m_keyOf[size_t(needle)]; }
    const Claims& reserved() const { return m_reserved; }

    /// Calls `found(key, start, end)` for every occurrence of a key that keeps the options, in text order.
    template <class Found>
    void scan(Found found) const {
        KeywordAutomaton(m_keys).scan(m_folded.units, [&](qsizetype index, qsizetype foldedEnd) {
            const QString& key = m_keys.at(index);
            const qsizetype start = m_folded.origin[size_t(foldedEnd - key.size())];
            const qsizetype end = m_folded.origin[size_t(foldedEnd)];
            if (m_options.wholeWords && ((isWordCharacter(key.front()) && isWordCharacterAt(m_text, start - 1)) ||
                                         (isWordCharacter(key.back()) && isWordCharacterAt(m_text, end))))
                return;
            if (!m_reserved.overlaps(start, end))
                found(index, start, end);
        });
    }

private:
    const QString& m_text;
    Folded m_folded;
    const ClaimOptions& m_options;
    QStringList m_keys;
    std::vector<qsizetype> m_keyOf; ///< needle → index into m_keys
    Claims m_reserved;
};

} // namespace

QList<Occurrence> claim(const QString& text, const QStringList& needlesInPrecedence, const ClaimOptions& options) {
    const Search search(text, needlesInPrecedence, options);
    // Found in text order, kept per key: each key's occurrences then come by start.
    std::vector<std::vector<std::pair<qsizetype, qsizetype>>> byKey(size_t(search.keyCount()));
    search.scan([&](qsizetype key, qsizetype start, qsizetype end) { byKey[size_t(key)].push_back({start, end}); });

    Claims taken = search.reserved();
    QList<Occurrence> claimed;
    std::vector<bool> searched(size_t(search.keyCount()), false);
    for (qsizetype needle = 0; needle < needlesInPrecedence.size(); ++needle) {
        // A later needle reading as an earlier one finds only what that one claimed or could not.
        const qsizetype key = search.keyOf(needle);
        if (searched[size_t(key)])
            continue;
        searched[size_t(key)] = true;
        for (const auto& [start, end] : byKey[size_t(key)]) {
            if (taken.overlaps(start, end))
                continue;
            taken.add(start, end);
            claimed.append(Occurrence{start, end - start, needle});
        }
    }
    // Claimed stretches are disjoint and not empty: their starts differ.
    std::sort(claimed.begin(), claimed.end(),
              [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    return claimed;
}

QList<bool> occurring(const QString& text, const QStringList& needles, const ClaimOptions& options) {
    const Search search(text, needles, options);
    std::vector<bool> keyOccurs(size_t(search.keyCount()), false);
    search.scan([&](qsizetype key, qsizetype, qsizetype) { keyOccurs[size_t(key)] = true; });
    QList<bool> occurs;
    occurs.reserve(needles.size());
    for (qsizetype needle = 0; needle < needles.size(); ++needle)
        occurs.append(keyOccurs[size_t(search.keyOf(needle))]);
    return occurs;
}

QList<Occurrence> firstOccurrences(const QString& text, const QStringList& needles, const ClaimOptions& options) {
    const Search search(text, needles, options);
    // Reported in the order of their ends: a key's first report is its first occurrence.
    std::vector<std::optional<std::pair<qsizetype, qsizetype>>> firstOfKey(size_t(search.keyCount()));
    search.scan([&](qsizetype key, qsizetype start, qsizetype end) {
        if (!firstOfKey[size_t(key)])
            firstOfKey[size_t(key)] = std::pair{start, end};
    });
    QList<Occurrence> first;
    first.reserve(needles.size());
    for (qsizetype needle = 0; needle < needles.size(); ++needle) {
        const auto& found = firstOfKey[size_t(search.keyOf(needle))];
        first.append(found ? Occurrence{found->first, found->second - found->first, needle} : Occurrence{0, 0, needle});
    }
    return first;
}

QString splice(const QString& text, const QList<Occurrence>& occurrences, const QStringList& replacements) {
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (const Occurrence& occurrence : occurrences) {
        out += QStringView(text).mid(from, occurrence.start - from);
        out += replacements.at(occurrence.needle);
        from = occurrence.start + occurrence.length;
    }
    out += QStringView(text).mid(from);
    return out;
}

QList<qsizetype> longestFirst(const QStringList& texts) {
    QList<qsizetype> order(texts.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return texts.at(a).size() > texts.at(b).size(); });
    return order;
}

} // namespace vantrel::literals
