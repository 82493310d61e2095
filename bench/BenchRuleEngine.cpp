// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the smart-edit rules that run over every enhanced note: fifty rules of every kind, one after the
// other, over a long note.
#include "smartedits/RuleEngine.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace vantrel;
using namespace vantrel::smartedit;

int main() {
    // About 10,000 words in short lines and sections, the shape of a long clinic letter.
    const QStringList lines{QStringLiteral("## Assessment"),
                            QStringLiteral("The patient reports chest tightness on exertion for three weeks."),
                            QStringLiteral("BP 128/84, HR 72, oxygen saturations 97% on air, afebrile."),
                            QStringLiteral("Started ramipril 2.5 mg once daily and reviewed the renal function."),
                            QString(),
                            QStringLiteral("Plan:"),
                            QStringLiteral("Repeat bloods in two weeks and review in clinic with the results.")};
    QString note;
    while (note.count(QLatin1Char(' ')) < 10000)
        note += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');

    const QList<DeterministicRule> kinds{
        {LiteralMatcher{QStringLiteral("2.5 mg")}, ReplaceAction{QStringLiteral("2.5 milligrams")}, std::nullopt},
        {LiteralMatcher{QStringLiteral("reviewed the")}, DeleteLineAction{}, std::nullopt},
        {LiteralMatcher{QStringLiteral("afebrile")}, DeleteSpanAction{}, true},
        {LinePatternMatcher{{LiteralToken{QStringLiteral("BP ")}, SmartEditPlaceholder::number,
                             LiteralToken{QStringLiteral("/")}, SmartEditPlaceholder::number,
                             SmartEditPlaceholder::restOfLine}},
         ReplaceAction{QStringLiteral("Observations recorded.")}, std::nullopt},
        {LinePatternMatcher{
             {SmartEditPlaceholder::vital, LiteralToken{QStringLiteral(" ")}, SmartEditPlaceholder::number}},
         DeleteLineAction{}, std::nullopt},
        {SectionHeadingMatcher{QStringLiteral("Plan")}, DeleteLineAction{}, std::nullopt},
        {SectionHeadingMatcher{QStringLiteral("Social history")}, DeleteSpanAction{}, std::nullopt},
        {SectionHeadingMatcher{QStringLiteral("Assessment")}, ReplaceAction{QStringLiteral("Impression")},
         std::nullopt},
        {LiteralMatcher{QStringLiteral("no such phrase anywhere")}, DeleteLineAction{}, std::nullopt},
        {LiteralMatcher{QString()}, CollapseBlankLinesAction{}, std::nullopt}};
    QList<DeterministicRule> rules;
    for (int i = 0; i < 50; ++i)
        rules.append(kinds.at(i % kinds.size()));

    double worst = 0;
    double total = 0;
    qsizetype changes = 0;
    const int runs = 5;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QString text = note;
        changes = 0;
        for (const DeterministicRule& rule : rules) {
            RuleEngine::Application applied = RuleEngine::applyRule(rule, text);
            changes += applied.changes.size();
            text = std::move(applied.text);
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("smart-edit rules: 50 rules over a %lld-character note (about 10,000 words): worst %.1f ms, mean "
                "%.1f ms per run (target < 20 ms), %lld changes per run\n",
                static_cast<long long>(note.size()), worst, total / runs, static_cast<long long>(changes));
    return 0;
}
