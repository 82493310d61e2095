// SPDX-License-Identifier: GPL-3.0-or-later
// The drug-name corrector over the shipped lexicon on dictations of 2,000 and 10,000 words, and one candidate
// ranking; the corrector should take under 100 ms for 2,000 words, and at most 20 times a word sweep of the
// same text, growing with the text. On a busy machine the ratios come from rounds that alternate the two
// passes, so that both meet the same load; each is given as min / median / max.

#include "Median.h"
#include "TextSweep.h"
#include "medication/DrugLexicon.h"
#include "medication/DrugLexiconCorrector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;

namespace {

/// A dictation of `words` words: clinical prose with a misheard drug name every fifty words or so.
QString dictation(int words) {
    const QStringList prose =
        QStringLiteral(
            "the patient reports three days of productive cough with fevers and mild shortness of breath on exertion "
            "she has a history of type two diabetes hypertension and osteoarthritis of both knees examination showed "
            "crackles at the right base oxygen saturation ninety six percent on room air blood pressure one thirty "
            "over "
            "eighty plan chest xray full blood count review in two days return sooner if worse")
            .split(QLatin1Char(' '));
    const QStringList garbles{QStringLiteral("metforman 500 mg"),    QStringLiteral("meta pro lol 25 mg"),
                              QStringLiteral("amoxicilin 500 mg"),   QStringLiteral("warfrin 3 mg"),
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

/// One pass, once, in milliseconds.
template <class Pass>
double onceMs(const Pass& pass) {
    QElapsedTimer timer;
    timer.start();
    pass();
    return double(timer.nsecsElapsed()) / 1e6;
}

/// Rounds of `pass` and `reference` in turn: the ratio of each round's two times, and the times themselves.
struct Rounds {
    std::vector<double> ratios;
    std::vector<double> passMs;
    std::vector<double> referenceMs;
};

template <class Pass, class Reference>
Rounds alternate(int rounds, const Pass& pass, const Reference& reference) {
    Rounds result;
    for (int round = 0; round < rounds; ++round) {
        result.passMs.push_back(onceMs(pass));
        result.referenceMs.push_back(onceMs(reference));
        result.ratios.push_back(result.passMs.back() / result.referenceMs.back());
    }
    return result;
}

/// "min a, median b, max c" of `values`.
QByteArray spread(const std::vector<double>& values) {
    const auto [least, most] = std::minmax_element(values.cbegin(), values.cend());
    return QStringLiteral("min %1, median %2, max %3")
        .arg(*least, 0, 'f', 1)
        .arg(bench::median(values), 0, 'f', 1)
        .arg(*most, 0, 'f', 1)
        .toUtf8();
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
    const QString text = dictation(10000);
    const QString tenfold = dictation(100000);
    bench::wordSweep(text); // compiles the expression
    const Rounds againstSweep = alternate(
        21, [&] { corrector.findMatches(text); }, [&] { bench::wordSweep(text); });
    std::printf("findMatches, 10,000 words, 21 rounds alternating with the word sweep: %s times the sweep (aim: 20× "
                "or less); median %.1f ms against %.2f ms\n",
                spread(againstSweep.ratios).constData(), bench::median(againstSweep.passMs),
                bench::median(againstSweep.referenceMs));
    const Rounds growth = alternate(
        5, [&] { corrector.findMatches(tenfold); }, [&] { corrector.findMatches(text); });
    std::printf("findMatches, 100,000 words against 10,000, 5 rounds alternating: 10× the text costs %s times "
                "(aim: 11× or less)\n",
                spread(growth.ratios).constData());
    const QList<DrugEntry>& entries = DrugLexicon::entriesWithUserAdditions();
    timer.start();
    const QList<DrugCandidate> ranked =
        DrugLexicon::candidates(QStringLiteral("metaformin"), QStringLiteral(" 500 mg"), 5, entries);
    std::printf("candidates over %lld entries: %.2f ms, best %s\n", qlonglong(entries.size()),
                timer.nsecsElapsed() / 1e6, ranked.isEmpty() ? "none" : qPrintable(ranked.front().name));
    return 0;
}
