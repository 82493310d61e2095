// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/LineWords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vantrel {

/**
 * The words a line edit is read by, from the one table a clinician can read (resources/LineEditWords.txt):
 * negations before and after what they govern, pseudo-negations, scope-ending words, removal verbs, actions,
 * other ways of writing a term, opposites and function words. Read once, on first use; any thread.
 */
class LineEditVocabulary {
public:
    /// What an entry of several words in a row stands for.
    enum class Role { negationBefore, negationAfter, pseudoNegation, scopeEnd, sameMeaning, action };

    struct Phrase {
        Role role = Role::pseudoNegation;
        qsizetype length = 0; ///< in words
        QString value;        ///< the canonical form (sameMeaning) or the action's name (action); else empty
    };

    static const LineEditVocabulary& shared();

    /// The longest entry that starts at `words[at]`, or one of length 0; with `sameMeaning` false, the longest
    /// that is no other way of writing a term. A form of one letter is not read right after a number.
    Phrase phraseAt(const QList<LineWords::Word>& words, qsizetype at, bool sameMeaning = true) const;

    bool isRemovalVerb(const QString& lower) const { return m_removal.contains(lower); }
    bool isItemRemovalVerb(const QString& lower) const { return m_itemRemoval.contains(lower); }
    bool isFunctionWord(const QString& lower) const { return m_function.contains(lower); }
    /// Whether `a` and `b` are listed opposites, or one is the other with an opposite prefix.
    bool areOpposites(const QString& a, const QString& b) const;

    /// Reads the table's text (public for its test).
    explicit LineEditVocabulary(const QString& table);

private:
    struct Entry {
        QStringList words;
        Phrase phrase;
    };
    void add(Role role, const QString& form, const QString& value);

    QHash<QString, QList<Entry>> m_byFirstWord; ///< longest first
    QSet<QString> m_removal;
    QSet<QString> m_itemRemoval;
    QSet<QString> m_function;
    QSet<std::pair<QString, QString>> m_opposites;
    QList<std::pair<QString, QString>> m_oppositePrefixes;
};

} // namespace vantrel
