// SPDX-License-Identifier: GPL-3.0-or-later
// The drug-name corrector over the shipped lexicon on dictations of 2,000 and 10,000 words, and one candidate
// ranking; the corrector should take under 100 ms for 2,000 words, and at most 20 times a word sweep of the
// same text, growing with the text.

#include "medication/DrugLexicon.h"
#include "medication/DrugLexiconCorrector.h"

#include "TextSweep.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

using namespace vantrel;

namespace {

/// A dictation of `words` words: clinical prose with a misheard drug name every fifty words or so.
QString dictation(int words) {
    const QStringList prose = QStringLiteral(
        "the patient reports three days of productive cough with fevers and mild shortness of breath on exertion "
        "she has a history of type two diabetes hypertension and osteoarthritis of both knees examination showed "
        "crackles at the right base oxygen saturation ninety six percent on room air blood pressure one thirty over "
        "eighty plan chest xray full blood count review in two days return sooner if worse")
                                  .split(QLatin1Char(' '));
    const QStringList garbles{QStringLiteral("metforman 500 mg"), QStringLiteral("meta pro lol 25 mg"),
                              QStringLiteral("amoxicilin 500 mg"), QStringLiteral("warfrin 3 mg"),
                              QStringLiteral("atorvastatine 40 mg"), QStringLiteral("sitaglipton 100 mg")};
    QRandomGenerator random(7);
    QStringList text;
    while (text.size() < words) {
        if (random.bounded(50) == 0)
            text += garbles[random.bounded(int(garbles.size()))].split(QLatin1Char(' '));
        else
            text.append(prose[random.bounded(int(prose.size()))]);
    }
    return text.mid(0, words).join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    const DrugLexiconCorrector& corrector = DrugLexiconCorrector::shared();
    std::printf("lexicon: %lld names to suggest, built in %lld ms\n", qlonglong(corrector.lexicon().size()),
                qlonglong(timer.elapsed()));
    for (int words : {2000, 10000}) {
        const QString text = dictation(words);
        timer.start();
        const qsizetype matches = corrector.findMatches(text).size();
        std::printf("findMatches, %d words: %lld ms, %lld match(es) (target for 2,000 words: under 100 ms)\n", words,
                    qlonglong(timer.elapsed()), qlonglong(matches));
    }
    const auto findMs = [&](const QString& text) { return bench::bestMs(3, [&] { corrector.findMatches(text); }); };
    const QString text = dictation(10000);
    const QString tenfold = dictation(100000);
    const double once = findMs(text);
    const double sweep = bench::wordSweepMs(text);
    std::printf("findMatches, 10,000 words: %.1f ms, %.1f× the word sweep of %.2f ms (aim: 20× or less)\n", once,
                once / sweep, sweep);
    bench::printGrowth("findMatches", once, sweep, findMs(tenfold), bench::wordSweepMs(tenfold));
    const QList<DrugEntry>& entries = DrugLexicon::entriesWithUserAdditions();
    timer.start();
    const QList<DrugCandidate> ranked = DrugLexicon::candidates(QStringLiteral("metaformin"), QStringLiteral(" 500 mg"), 5, entries);
    std::printf("candidates over %lld entries: %.2f ms, best %s\n", qlonglong(entries.size()), timer.nsecsElapsed() / 1e6,
                ranked.isEmpty() ? "none" : qPrintable(ranked.front().name));
    return 0;
}
