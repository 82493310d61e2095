// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/KnownDrugNames.h"

#include "commands/LineWords.h"

#include <algorithm>

namespace vantrel {

// Indexes each drug name by its first word, then scans a text's words against that index to report
// mentions with their drug and position. Names and text are both split by LineWords, so they
// compare word by word. The index is filled first and then stored behind a pointer to const, so
// copies can share it.
KnownDrugNames::KnownDrugNames(const QList<QStringList>& groups) {
    auto index = std::make_shared<QHash<QString, QList<Name>>>();
    for (qsizetype drug = 0; drug < groups.size(); ++drug) {
        for (const QString& name : groups.at(drug)) {
            QStringList words;
            for (const LineWords::Word& word : LineWords::of(name))
                words.append(word.lower);
            // A name that yields no words has no first word to file it under; the drug number
            // stays the group's position either way.
            if (!words.isEmpty())
                (*index)[words.first()].append({words, int(drug)});
        }
    }
    // The scan takes the first name that fits, so longer ones must come first; on equal length the
    // earlier group wins.
    for (QList<Name>& names : *index)
        std::stable_sort(names.begin(), names.end(),
                         [](const Name& a, const Name& b) { return a.words.size() > b.words.size(); });
    m_byFirstWord = std::move(index);
}

QList<KnownDrugNames::Mention> KnownDrugNames::mentions(const QString& text) const {
    if (!m_byFirstWord || m_byFirstWord->isEmpty())
        return {};
    return mentions(LineWords::of(text));
}

QList<KnownDrugNames::Mention> KnownDrugNames::mentions(const QList<LineWords::Word>& words) const {
    if (!m_byFirstWord || m_byFirstWord->isEmpty())
        return {};
    QList<Mention> found;
    for (qsizetype i = 0; i < words.size();) {
        const auto names = m_byFirstWord->constFind(words.at(i).lower);
        const Name* match = nullptr;
        if (names != m_byFirstWord->constEnd()) {
            for (const Name& name : *names) {
                // Too long for the words left, but a shorter name further on may still fit.
                if (i + name.words.size() > words.size())
                    continue;
                const bool fits = std::equal(name.words.cbegin(), name.words.cend(), words.cbegin() + i,
                                             [](const QString& a, const LineWords::Word& b) { return a == b.lower; });
                if (fits) {
                    match = &name;
                    break;
                }
            }
        }
        if (!match) {
            ++i;
            continue;
        }
        const qsizetype last = i + match->words.size() - 1;
        found.append({match->drug, words.at(i).start, words.at(last).end});
        // Resuming after the match keeps mentions from overlapping: two words matched at 3 give
        // last = 4 and go on at 5.
        i = last + 1;
    }
    return found;
}

} // namespace vantrel
