// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/EnhanceEstimator.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace vantrel;
using Sample = EnhanceEstimator::Sample;

// Checks how past enhancement timings become estimates: seconds turned into a short label, speed
// and length growth looked up from samples, and the sample list kept and saved. `init` gives each
// test settings on a new path; a second estimator built on the same settings then shows what the
// first one stored. The history callback is the other source of samples and is null where a test
// must not seed from it.
class TestEnhanceEstimator : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;

    static DictationHistoryItem historyItem(qint64 outputChars, std::optional<double> llmSeconds) {
        SessionMetrics metrics;
        metrics.enhancementProviderId = QStringLiteral("bedrock-au");
        metrics.enhancementInputChars = 100;
        metrics.enhancementOutputChars = outputChars;
        metrics.llmCallSeconds = llmSeconds;
        DictationHistoryItem item;
        item.metrics = metrics;
        return item;
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
    }

    // Seconds go to the nearest 5 with a floor of 5: 7 / 5 = 1.4 gives 5 s, and 1 s would
    // otherwise read 0 s. Above that, 90 / 60 = 1.5 goes up to 2 min.
    void durationLabelNeverReadsZero_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1.0 << QStringLiteral("5 s");
        QTest::newRow("7") << 7.0 << QStringLiteral("5 s");
        QTest::newRow("12.5 rounds away from zero") << 12.5 << QStringLiteral("15 s");
        QTest::newRow("59") << 59.0 << QStringLiteral("60 s");
        QTest::newRow("60") << 60.0 << QStringLiteral("1 min");
        QTest::newRow("90") << 90.0 << QStringLiteral("2 min");
    }
    void durationLabelNeverReadsZero() {
        QFETCH(double, seconds);
        QFETCH(QString, label);
        QCOMPARE(EnhanceEstimator::durationLabel(seconds), label);
    }

    void estimatesFallBackFromExactToBroaderMatches() {
        EnhanceEstimator estimator(*m_settings, nullptr);
        QCOMPARE(estimator.rateEstimate(QStringLiteral("bedrock-au"), QStringLiteral("m")).value, 145.0);
        QCOMPARE(
            estimator.expansionEstimate(QStringLiteral("bedrock-au"), QStringLiteral("m"), QStringLiteral("p")).count,
            0);
        estimator.setSamples({{"bedrock-au", "m", "p", 100, 100, 1.0},
                              {"bedrock-au", "m", "p", 100, 200, 1.0},
                              {"cloud-openrouter", "x", "p", 100, 300, 0.2},
                              {"cloud-openrouter", "x", "p", 100, 400, 0.3}});
        const auto expansion =
            estimator.expansionEstimate(QStringLiteral("bedrock-au"), QStringLiteral("m"), QStringLiteral("p"));
        // Two samples match exactly, yet the count is 4: the search widened to the other back
        // end's samples. Output over input is 1, 2, 3 and 4, giving 2.5.
        QCOMPARE(expansion.count, 4);
        QCOMPARE(expansion.value, 2.5);
        const auto slowOnly = estimator.rateEstimate(QStringLiteral("cloud-openrouter"), QStringLiteral("x"));
        QCOMPARE(slowOnly.count, 0); // two samples only, and both at or below 0.3 s
        QCOMPARE(slowOnly.value, 135.0);
    }

    void recordKeepsTheNewestSixtyAndPersists() {
        {
            EnhanceEstimator estimator(*m_settings, nullptr);
            for (int i = 0; i < 61; ++i)
                estimator.record({"bedrock-au", "m", "p", 100, i + 1, 1.0});
            QCOMPARE(estimator.samples().size(), 60);
            // Outputs 1 to 61 went in and 60 are kept, so the oldest, 1, has been dropped.
            QCOMPARE(estimator.samples().first().outputChars, 2);
        }
        EnhanceEstimator reloaded(*m_settings, nullptr);
        QCOMPARE(reloaded.samples().size(), 60);
        QCOMPARE(reloaded.samples().last().outputChars, 61);
    }

    void seedsFromTheNewestHistoryWhenNothingIsStored() {
        // An entry without its other fields counts as nothing stored, so seeding still takes
        // place.
        m_settings->setValue(SettingsKeys::enhanceEstimator, QStringLiteral(R"([{"providerId": "x"}])"));
        QList<DictationHistoryItem> history; // newest first
        for (int i = 0; i < 75; ++i)
            history.append(historyItem(1000 - i, 2.0));
        history.insert(3, historyItem(5, 0.2)); // too fast to count
        history.insert(4, historyItem(0, 2.0)); // no output
        EnhanceEstimator estimator(*m_settings, [&history]() { return history; });
        QCOMPARE(estimator.samples().size(), 60);
        QCOMPARE(estimator.samples().last().outputChars, 1000); // the newest, recorded last
        // Rejected items use up no places: 1000 down to 941 is 60 usable items, whereas cutting
        // the list to 60 before filtering would end at 943.
        QCOMPARE(estimator.samples().first().outputChars, 941);
        EnhanceEstimator reloaded(*m_settings, nullptr);
        QCOMPARE(reloaded.samples(), estimator.samples());
    }
};

QTEST_GUILESS_MAIN(TestEnhanceEstimator)
#include "TestEnhanceEstimator.moc"
