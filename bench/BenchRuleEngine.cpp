// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the smart-edit rules that run over every enhanced note: fifty rules of every kind, one after the
// other, over a long note.
#include "Median.h"
#include "TextSweep.h"
#include "ThreadClock.h"
#include "smartedits/RuleEngine.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

/// Processor time the thread spends on each of `runs` runs of `work` in a row, in milliseconds: on a shared
/// machine the time spent waiting for a core belongs to the other processes, not to the pass.
template <class Work>
double threadMs(const Work& work, int runs = 1) {
    const auto now = [] { return double(bench::threadCpuNs()) / 1e6; };
    const double start = now();
    for (int run = 0; run < runs; ++run)
        work();
    return (now() - start) / runs;
}

/// "min/median/max" of `values`.
QByteArray spread(const std::vector<double>& values, int decimals) {
    const auto [least, most] = std::minmax_element(values.cbegin(), values.cend());
    return QStringLiteral("%1/%2/%3")
        .arg(*least, 0, 'f', decimals)
        .arg(bench::median(values), 0, 'f', decimals)
        .arg(*most, 0, 'f', decimals)
        .toUtf8();
}

} // namespace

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

    // Growth with the note's length: 10× the note should cost no more than 11× the time. Each round times the
    // chain over the note ten times, which reads as much text as one chain over the note ten times over, then
    // that chain, then the sweep over each, so all four meet the machine in the same state; the median of many
    // rounds is the reading, and the spread shows how steady the machine was. Each chain's result stays until
    // the next chain over the same note replaces it, as the workspace keeps the edited note: dropped at once,
    // the long note's buffers went back to the system after every chain and the next one faulted them in
    // again, which the short note's buffers, too small for the allocator to give back, never did.
    QList<RuleEngine::CompiledRule> compiledRules;
    for (const DeterministicRule& rule : rules)
        compiledRules.append(RuleEngine::CompiledRule(rule));
    const auto applyAll = [&](const QString& input, QString& kept) {
        QString text = input;
        for (const RuleEngine::CompiledRule& rule : std::as_const(compiledRules))
            text = rule.apply(text).text;
        kept = std::move(text);
    };
    const QString tenfold = note.repeated(10);
    QString editedNote;
    QString editedTenfold;
    const int warmUpRounds = 2;
    const int growthRounds = 31;
    std::vector<double> onceMs, sweepOnceMs, tenfoldMs, sweepTenfoldMs, growth, sweepGrowth;
    for (int round = 0; round < warmUpRounds + growthRounds; ++round) {
        const double once = threadMs([&] { applyAll(note, editedNote); }, 10);
        const double sweepOnce = threadMs([&] { bench::wordSweep(note); }, 10);
        const double whole = threadMs([&] { applyAll(tenfold, editedTenfold); });
        const double sweepWhole = threadMs([&] { bench::wordSweep(tenfold); });
        if (round < warmUpRounds)
            continue;
        onceMs.push_back(once);
        sweepOnceMs.push_back(sweepOnce);
        tenfoldMs.push_back(whole);
        sweepTenfoldMs.push_back(sweepWhole);
        growth.push_back(whole / once);
        sweepGrowth.push_back(sweepWhole / sweepOnce);
    }
    std::printf("smart-edit rules, 50 compiled, %d rounds on the thread's clock: 1× %.2f ms (%.1f× the word sweep of "
                "%.2f ms), 10× %.2f ms (%.1f× the sweep of %.2f ms); 10× the text costs %.1f× (median of the rounds; "
                "aim: 11× or less), the sweep %.1f×\n",
                growthRounds, bench::median(onceMs), bench::median(onceMs) / bench::median(sweepOnceMs),
                bench::median(sweepOnceMs), bench::median(tenfoldMs),
                bench::median(tenfoldMs) / bench::median(sweepTenfoldMs), bench::median(sweepTenfoldMs),
                bench::median(growth), bench::median(sweepGrowth));
    std::printf("  min/median/max over the rounds: 1× %s ms (sweep %s ms), 10× %s ms (sweep %s ms); growth %s×, the "
                "sweep's %s×\n",
                spread(onceMs, 2).constData(), spread(sweepOnceMs, 2).constData(), spread(tenfoldMs, 2).constData(),
                spread(sweepTenfoldMs, 2).constData(), spread(growth, 1).constData(),
                spread(sweepGrowth, 1).constData());
    return 0;
}
