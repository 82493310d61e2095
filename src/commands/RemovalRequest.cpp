// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/RemovalRequest.h"

#include "commands/LineEditVocabulary.h"
#include "commands/LineWords.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

/// How many words of `words` from `at` make a removal verb: "remove" 1, "take out" 2, "get rid of" 3, else 0.
qsizetype verbLength(const QList<LineWords::Word>& words, qsizetype at) {
    // Tests the word at an offset from `at`; an offset past the last word is simply no match, so
    // the longer verbs can be tried near the end.
    const auto is = [&](qsizetype offset, const char* word) {
        return at + offset < words.size() && words.at(at + offset).lower == QLatin1String(word);
    };
    const QString& word = words.at(at).lower;
    // "full stop" is punctuation.
    if (word == u"stop" || word == u"stops")
        return at > 0 && words.at(at - 1).lower == u"full" ? 0 : 1;
    // Comes after the "stop" test, so that "full stop" stays punctuation whatever the vocabulary
    // lists.
    if (LineEditVocabulary::shared().isItemRemovalVerb(word))
        return 1;
    // The two words must be neighbours: "take out the dose" matches here, "take it out" does not.
    if ((is(0, "take") || is(0, "leave") || is(0, "cross")) && is(1, "out"))
        return 2;
    if (is(0, "get") && is(1, "rid") && is(2, "of"))
        return 3;
    return 0;
}

// Judges by the first word after the verb that is neither skipped nor pointing; later words are
// not looked at. "Stop the second drug" skips "the" and ends at "second", an unnamed item, while
// "remove the double spaces" ends at "double", which is in no list, and gives none.
RemovalRequest::Target targetAfter(const QList<LineWords::Word>& words, qsizetype from) {
    static const QSet<QString> skipped{"the", "a",  "an",   "his",    "her",   "their", "its",
                                       "my",  "of", "both", "taking", "using", "giving"};
    // These decide nothing while another word follows: "delete this line" is settled by "line",
    // and "stop this tablet" by "tablet".
    static const QSet<QString> pointing{"this", "that", "these", "those", "all"};
    static const QSet<QString> wholeWords{"it",       "everything", "line",    "lines", "row", "rows",
                                          "sentence", "sentences",  "passage", "text",  "lot", "whole"};
    // Words that refer to an item by position or by kind without saying which one it is.
    static const QSet<QString> unnamed{"first", "second", "third",      "fourth",      "fifth",    "last",
                                       "final", "other",  "next",       "previous",    "latter",   "former",
                                       "drug",  "drugs",  "medication", "medications", "medicine", "medicines",
                                       "dose",  "doses",  "tablet",     "tablets",     "capsule",  "capsules",
                                       "one",   "entry",  "item",       "items",       "bullet"};
    bool pointed = false;
    for (qsizetype i = from; i < words.size(); ++i) {
        const QString& word = words.at(i).lower;
        if (skipped.contains(word))
            continue;
        if (pointing.contains(word)) {
            pointed = true;
            continue;
        }
        if (wholeWords.contains(word))
            return RemovalRequest::Target::whole;
        return unnamed.contains(word) ? RemovalRequest::Target::unnamedItem : RemovalRequest::Target::none;
    }
    // The words ran out. "Delete this" pointed at something and means the whole, while a bare
    // "delete" says nothing of its object.
    return pointed ? RemovalRequest::Target::whole : RemovalRequest::Target::none;
}

} // namespace

// Stops at the first verb and leaves its object aside, so it can be true where of() gives none, as
// for "remove the double spaces".
bool RemovalRequest::asksToRemove(const QString& instruction) {
    const QList<LineWords::Word> words = LineWords::of(instruction);
    for (qsizetype i = 0; i < words.size(); ++i)
        if (verbLength(words, i) > 0)
            return true;
    return false;
}

RemovalRequest::Target RemovalRequest::of(const QString& instruction) {
    const QList<LineWords::Word> words = LineWords::of(instruction);
    Target target = Target::none;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qsizetype length = verbLength(words, i);
        if (length == 0)
            continue;
        // The widest target of all the verbs wins, which relies on the enum's order none,
        // unnamedItem, whole. "Stop the second drug and delete everything" gives unnamedItem
        // first, then whole.
        target = std::max(target, targetAfter(words, i + length));
        // Steps over the rest of a verb of several words; the loop's own increment adds the last
        // step.
        i += length - 1;
    }
    return target;
}

} // namespace vantrel
