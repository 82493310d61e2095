// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/LiteralOccurrences.h"

#include <algorithm>
#include <map>
#include <numeric>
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

/// Disjoint claimed stretches by start, for the overlap test of each candidate.
class Claims {
public:
    bool overlaps(qsizetype start, qsizetype end) const {
        auto after = m_byStart.lower_bound(end);
        if (after == m_byStart.begin())
            return false;
        return std::prev(after)->second > start;
    }
    /// Adds [start, end), merging it with what it overlaps (reserved stretches may overlap each other).
    void add(qsizetype start, qsizetype end) {
        auto it = m_byStart.upper_bound(start);
        if (it != m_byStart.begin() && std::prev(it)->second >= start) {
            --it;
            start = it->first;
            end = std::max(end, it->second);
            it = m_byStart.erase(it);
        }
        while (it != m_byStart.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = m_byStart.erase(it);
        }
        m_byStart.emplace(start, end);
    }

private:
    std::map<qsizetype, qsizetype> m_byStart;
};

} // namespace

QList<Occurrence> claim(const QString& text, const QStringList& needlesInPrecedence, const ClaimOptions& options) {
    const Folded folded = fold(text, options);
    QStringList keys;
    keys.reserve(needlesInPrecedence.size());
    for (const QString& needle : needlesInPrecedence)
        keys.append(fold(needle, options).units);

    // Found in text order, kept per needle: each needle's occurrences then come by start.
    std::vector<std::vector<qsizetype>> endsByNeedle(size_t(keys.size()));
    KeywordAutomaton(keys).scan(folded.units,
                                [&](qsizetype needle, qsizetype end) { endsByNeedle[size_t(needle)].push_back(end); });

    Claims taken;
    for (const Occurrence& reserved : options.reserved) {
        if (reserved.length > 0)
            taken.add(reserved.start, reserved.start + reserved.length);
    }
    // Claimed stretches are disjoint and not empty, so each start holds at most one.
    std::vector<qsizetype> claimedAt(size_t(text.size()), -1);
    std::vector<qsizetype> claimedEnd(size_t(text.size()), 0);
    for (qsizetype needle = 0; needle < keys.size(); ++needle) {
        const QString& key = keys.at(needle);
        for (const qsizetype foldedEnd : endsByNeedle[size_t(needle)]) {
            const qsizetype start = folded.origin[size_t(foldedEnd - key.size())];
            const qsizetype end = folded.origin[size_t(foldedEnd)];
            if (options.wholeWords && ((isWordCharacter(key.front()) && isWordCharacterAt(text, start - 1)) ||
                                       (isWordCharacter(key.back()) && isWordCharacterAt(text, end))))
                continue;
            if (taken.overlaps(start, end))
                continue;
            taken.add(start, end);
            claimedAt[size_t(start)] = needle;
            claimedEnd[size_t(start)] = end;
        }
    }
    QList<Occurrence> claimed;
    for (qsizetype start = 0; start < text.size(); ++start) {
        if (claimedAt[size_t(start)] >= 0)
            claimed.append(Occurrence{start, claimedEnd[size_t(start)] - start, claimedAt[size_t(start)]});
    }
    return claimed;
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
