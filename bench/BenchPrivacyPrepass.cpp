// SPDX-License-Identifier: GPL-3.0-or-later
// The privacy pre-pass on a dictation of 10,000 words: the pattern sweep, then the entity map and redaction
// with 50 identifier spans (what an on-device pass might add); each should take under 20 ms. Then the
// patterns' recall per category on the synthetic corpus (names and addresses are the on-device model's job).

#include "enhance/EntityMap.h"
#include "enhance/SensitivePatterns.h"

#include "support/PrivacyCorpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QStringList>

#include <cstdio>

using namespace vantrel;

namespace {

/// The corpus dictations repeated until the text has `words` words.
QString dictation(int words) {
    QStringList text;
    const QList<test::CorpusDictation> corpus = test::privacyCorpus();
    for (qsizetype i = 0; text.size() < words; ++i)
        text += corpus.at(i % corpus.size()).text.split(QLatin1Char(' '));
    return text.mid(0, words).join(QLatin1Char(' '));
}

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString text = dictation(10000);
    QElapsedTimer timer;

    detectSensitivePatterns(QString()); // the patterns are compiled once, on first use
    timer.start();
    const QList<DetectedSpan> patternSpans = detectSensitivePatterns(text);
    std::printf("pattern sweep, 10,000 words: %.2f ms, %lld span(s) (target: under 20 ms)\n", milliseconds(timer),
                qlonglong(patternSpans.size()));

    QList<DetectedSpan> deviceSpans;
    for (const test::CorpusDictation& corpusDictation : test::privacyCorpus()) {
        for (const DetectedSpan& span : corpusDictation.gold)
            deviceSpans.append(span);
    }
    while (deviceSpans.size() < 50)
        deviceSpans += deviceSpans;
    deviceSpans = deviceSpans.mid(0, 50);
    timer.start();
    EntityMap map;
    for (const DetectedSpan& span : patternSpans + deviceSpans) {
        if (text.contains(span.text))
            map.registerSpan(span.type, span.text);
    }
    const QString redacted = map.redact(text);
    std::printf("entity map and redaction, 10,000 words, %lld pattern + 50 on-device spans: %.2f ms, %lld entit(ies) "
                "(target: under 20 ms)\n",
                qlonglong(patternSpans.size()), milliseconds(timer), qlonglong(map.entries().size()));
    timer.start();
    map.restore(redacted);
    std::printf("restoration of the redacted text: %.2f ms\n", milliseconds(timer));

    QMap<QString, std::pair<int, int>> recall; // category → found, total
    for (const test::CorpusDictation& corpusDictation : test::privacyCorpus()) {
        QStringList found;
        for (const DetectedSpan& span : detectSensitivePatterns(corpusDictation.text))
            found.append(span.text);
        for (const DetectedSpan& gold : corpusDictation.gold) {
            auto& [hits, total] = recall[rawValue(gold.type)];
            ++total;
            hits += found.contains(gold.text) ? 1 : 0;
        }
    }
    for (auto it = recall.cbegin(); it != recall.cend(); ++it)
        std::printf("pattern recall, %s: %d/%d\n", qPrintable(it.key()), it.value().first, it.value().second);
    return 0;
}
