// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the text replacements that run over the transcript before every enhance.
#include "commands/TextReplacementSet.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace vantrel;

// Builds one replacement set and applies it to a synthetic transcript, timing the two steps apart.
// The set is compiled once and shared by the runs, so the apply figure leaves out its cost. The
// target is only printed: a slow result still exits with 0.
int main() {
    // 50 replacements of two terms each, some of which the transcript holds.
    QList<TextReplacement> replacements;
    for (int i = 0; i < 50; ++i) {
        TextReplacement replacement = TextReplacement::created(QDateTime::currentDateTimeUtc());
        replacement.targetText = QStringLiteral("expansion %1").arg(i);
        replacement.sourceTerms = {QStringLiteral("abbr%1").arg(i), QStringLiteral("short form %1x").arg(i)};
        replacements.append(replacement);
    }
    const QStringList vocabulary{"patient", "reports", "chest",  "pain",   "since",  "Tuesday,", "no",  "fever.",
                                 "abbr3",   "BP",      "120/80", "stable", "review", "in",       "two", "weeks"};
    QStringList words;
    // Word i is entry i % 16, so "abbr3", the one source term in the vocabulary, appears 10,000 /
    // 16 = 625 times.
    for (int i = 0; i < 10000; ++i)
        words << vocabulary.at(i % vocabulary.size());
    const QString transcript = words.join(u' ');

    QElapsedTimer timer;
    timer.start();
    const TextReplacementSet compiled(replacements);
    const double compileMs = double(timer.nsecsElapsed()) / 1e6;

    double best = 1e9;
    int count = 0;
    // The fastest run is kept, as the least disturbed by other work; count is overwritten, so it
    // covers one pass, not five.
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        count = compiled.apply(transcript).count;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("text replacements: 50 replacements (100 terms) on 10,000 words: compile %.1f ms, apply %.1f ms "
                "(target < 20 ms), %d substitutions\n",
                compileMs, best, count);
    return 0;
}
