// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the smart-edit rules that run over every enhanced note: fifty rules of every kind, one after the
// other, over a long note.
#include "TextSweep.h"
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

    // As the engine alone runs them (each application builds and compiles its pattern), then as an enhance
    // does: the patterns compiled when the run starts, before the model answers, and only matched on the reply.
    struct Figures {
        double worst = 0;
        double total = 0;
        double compileTotal = 0;
        qsizetype changes = 0;
    };
    const int runs = 5;
    const auto measure = [&](bool compiledFirst) {
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            QList<RuleEngine::CompiledRule> compiled;
            if (compiledFirst) {
                for (const DeterministicRule& rule : rules)
                    compiled.append(RuleEngine::CompiledRule(rule));
                figures.compileTotal += double(timer.nsecsElapsed()) / 1e6;
                timer.restart();
            }
            QString text = note;
            figures.changes = 0;
            for (qsizetype i = 0; i < rules.size(); ++i) {
                RuleEngine::Application applied =
                    compiledFirst ? compiled.at(i).apply(text) : RuleEngine::applyRule(rules.at(i), text);
                figures.changes += applied.changes.size();
                text = std::move(applied.text);
            }
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            figures.worst = std::max(figures.worst, ms);
            figures.total += ms;
        }
        return figures;
    };
    const Figures fresh = measure(false);
    const Figures compiled = measure(true);
    std::printf("smart-edit rules: 50 rules over a %lld-character note (about 10,000 words): worst %.1f ms, mean "
                "%.1f ms per run (target < 20 ms), %lld changes per run\n",
                static_cast<long long>(note.size()), fresh.worst, fresh.total / runs,
                static_cast<long long>(fresh.changes));
    std::printf("smart-edit rules compiled once per run: compiling %.1f ms before the reply, then worst %.1f ms, "
                "mean %.1f ms applying (target < 20 ms), %lld changes per run\n",
                compiled.compileTotal / runs, compiled.worst, compiled.total / runs,
                static_cast<long long>(compiled.changes));

    // Growth with the note's length: 10× the note should cost no more than about 10× the time.
    const auto applyAll = [&](const QString& input) {
        QList<RuleEngine::CompiledRule> compiledRules;
        for (const DeterministicRule& rule : rules)
            compiledRules.append(RuleEngine::CompiledRule(rule));
        return bench::bestMs(3, [&] {
            QString text = input;
            for (const RuleEngine::CompiledRule& rule : std::as_const(compiledRules))
                text = rule.apply(text).text;
        });
    };
    const QString tenfold = note.repeated(10);
    bench::printGrowth("smart-edit rules, 50 compiled", applyAll(note), bench::wordSweepMs(note), applyAll(tenfold),
                       bench::wordSweepMs(tenfold));
    return 0;
}
