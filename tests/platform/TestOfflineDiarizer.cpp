// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OfflineDiarizer.h"
#include "support/SpeechSamples.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace vantrel;
using vantrel::test::SpeechSamples;
using Dialogue = SpeechSamples::Dialogue;

namespace {

// Runs the offline diarizer over spoken dialogues made from these lines and compares its turns
// with the times at which the lines are known to be spoken. With two voices the lines alternate,
// so even turns must come out as S1 and odd ones as S2. The same audio is also fed in through a
// Recording piece by piece, which must give the turns of the whole, while silence must give none.
// Each test builds its own diarizer and audio; only these lines are shared.
const QStringList consultation{QStringLiteral("Good morning, what brings you in today?"),
                               QStringLiteral("I have had a cough for about two weeks now and it is getting worse."),
                               QStringLiteral("Any fever or shortness of breath?"),
                               QStringLiteral("A little fever at night, but no trouble breathing."),
                               QStringLiteral("Are you taking anything for it at the moment?"),
                               QStringLiteral("Only some cough syrup from the pharmacy.")};

} // namespace

class TestOfflineDiarizer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoVoicesInKnownTurns_data() {
        QTest::addColumn<double>("blockSeconds");
        // Read from a default Config, so this row follows the default if it changes.
        QTest::newRow("clustered whole") << OfflineDiarizer::Config().clusterBlockSeconds;
        // Blocks much shorter than the dialogue: the way a long recording is clustered.
        QTest::newRow("clustered in blocks") << 12.0;
    }
    void twoVoicesInKnownTurns() {
        QFETCH(double, blockSeconds);
        const Dialogue dialogue =
            SpeechSamples::dialogue(consultation, {QStringLiteral("en-us"), QStringLiteral("en-us+f4")});
        OfflineDiarizer::Config config;
        config.clusterBlockSeconds = blockSeconds;
        const auto turns = OfflineDiarizer(config).process(dialogue.audio);
        // Six lines must give exactly six turns. A split or merged turn stops the test here,
        // before the loop indexes both lists with one counter.
        QCOMPARE(turns.size(), size_t(dialogue.turns.size()));
        for (size_t i = 0; i < turns.size(); ++i) {
            QCOMPARE(turns[i].speakerId, i % 2 == 0 ? QStringLiteral("S1") : QStringLiteral("S2"));
            QVERIFY2(std::abs(turns[i].startTime - dialogue.turns[qsizetype(i)].first) < 0.5,
                     qPrintable(QString::number(i)));
            QVERIFY2(std::abs(turns[i].endTime - dialogue.turns[qsizetype(i)].second) < 0.5,
                     qPrintable(QString::number(i)));
        }

        // Diarisation error rate over 10 ms steps of the reference speech: time given to the wrong speaker
        // or to no one, over all speech time.
        double speech = 0, wrong = 0;
        for (qsizetype t = 0; t < dialogue.turns.size(); ++t) {
            const QString expected = t % 2 == 0 ? QStringLiteral("S1") : QStringLiteral("S2");
            // Both sums grow by the same step, so the rate is simply the share of steps that are
            // wrong. Steps outside the reference turns are not looked at, so speech found in a
            // pause does not count.
            for (double time = dialogue.turns[t].first; time < dialogue.turns[t].second; time += 0.01) {
                speech += 0.01;
                // The end is exclusive, so a step where two turns touch belongs to the later one
                // only.
                const auto found = std::find_if(turns.begin(), turns.end(), [time](const auto& turn) {
                    return time >= turn.startTime && time < turn.endTime;
                });
                if (found == turns.end() || found->speakerId != expected)
                    wrong += 0.01;
            }
        }
        const double errorRate = wrong / speech;
        qInfo("diarisation error rate: %.1f %%", errorRate * 100);
        // Tighter than the edge checks above: a 3 s line cut by 0.4 s at both ends passes them,
        // yet 0.8 of 3 s is about 27 % wrong.
        QVERIFY(errorRate < 0.1);
    }

    void oneVoiceIsOneSpeaker() {
        const Dialogue dialogue = SpeechSamples::dialogue(consultation.mid(0, 4), {QStringLiteral("en-us")});
        const auto turns = OfflineDiarizer().process(dialogue.audio);
        // Without this an empty result would pass, as the loop would check nothing.
        QVERIFY(!turns.empty());
        for (const auto& turn : turns)
            QCOMPARE(turn.speakerId, QStringLiteral("S1"));
    }

    void recordingInPiecesMatchesTheWhole_data() {
        QTest::addColumn<int>("pieceSamples");
        QTest::newRow("one sample") << 1;
        QTest::newRow("shorter than a frame") << 150;
        QTest::newRow("just over a frame") << 401;
        QTest::newRow("over a second") << 16001;
    }
    void recordingInPiecesMatchesTheWhole() {
        QFETCH(int, pieceSamples);
        const Dialogue dialogue =
            SpeechSamples::dialogue(consultation.mid(0, 4), {QStringLiteral("en-us"), QStringLiteral("en-us+f4")});
        const auto whole = OfflineDiarizer().process(dialogue.audio);
        OfflineDiarizer::Recording recording;
        // The last piece is cut to what is left: 1000 samples in pieces of 401 go in as 401, 401
        // and 198.
        for (size_t start = 0; start < dialogue.audio.size(); start += size_t(pieceSamples))
            recording.append(dialogue.audio.data() + start,
                             std::min(size_t(pieceSamples), dialogue.audio.size() - start));
        const auto pieces = OfflineDiarizer().process(recording);
        // Two empty results would match each other and prove nothing.
        QVERIFY(!whole.empty());
        QCOMPARE(pieces.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            QCOMPARE(pieces[i].speakerId, whole[i].speakerId);
            // Times get only QCOMPARE's rounding tolerance, not the half second allowed against
            // the reference: cutting the audio must not move a turn.
            QCOMPARE(pieces[i].startTime, whole[i].startTime);
            QCOMPARE(pieces[i].endTime, whole[i].endTime);
        }
    }

    void silenceHasNoTurns_data() {
        QTest::addColumn<int>("samples");
        // An empty vector is valid input and gives an empty result.
        QTest::newRow("nothing") << 0;
        QTest::newRow("shorter than a frame") << 100;
        QTest::newRow("two seconds of silence") << 32000;
    }

    void silenceHasNoTurns() {
        QFETCH(int, samples);
        QVERIFY(OfflineDiarizer().process(std::vector<float>(size_t(samples), 0.0f)).empty());
    }
};

QTEST_GUILESS_MAIN(TestOfflineDiarizer)
#include "TestOfflineDiarizer.moc"
