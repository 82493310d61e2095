// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "enhance/EnhanceProgress.h"
#include "session/SessionStore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Checks the progress chip shown during an enhancement: the words for the time left, the choice
// between a timed bar and a spinner, and the session fields it reads. The chip is computed from
// its inputs, the current time and a ceiling for the bar, so these tests need no timer: they add
// the elapsed seconds to this fixed start. A bar needs both a start time and an estimate above
// zero; the other cases get a spinner text.
const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

} // namespace

class TestEnhanceProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Below a minute the label goes to the nearest 5 s, halves up: 12 / 5 = 2.4 gives 10 and 12.5
    // / 5 = 2.5 gives 15. The switch to minutes comes after that range, so 59 s reads 60 s, and 89
    // / 60 = 1.48 gives 1 min. With 1 s or less left, a number is no longer shown.
    void timeLeftLabel_data() {
        QTest::addColumn<double>("secondsLeft");
        QTest::addColumn<QString>("label");
        QTest::newRow("12 s rounds down") << 12.0 << QStringLiteral("About 10 s left");
        QTest::newRow("12.5 s rounds half up") << 12.5 << QStringLiteral("About 15 s left");
        QTest::newRow("30 s") << 30.0 << QStringLiteral("About 30 s left");
        QTest::newRow("59 s reads 60 s") << 59.0 << QStringLiteral("About 60 s left");
        QTest::newRow("89 s is one minute") << 89.0 << QStringLiteral("About 1 min left");
        QTest::newRow("90 s rounds half up") << 90.0 << QStringLiteral("About 2 min left");
        QTest::newRow("a few seconds never read 0 s") << 2.0 << QStringLiteral("About 5 s left");
        QTest::newRow("one second") << 1.0 << QStringLiteral("Almost there\u2026");
        QTest::newRow("past the estimate") << -8.0 << QStringLiteral("Almost there\u2026");
    }
    void timeLeftLabel() {
        QFETCH(double, secondsLeft);
        QFETCH(QString, label);
        QCOMPARE(EnhanceProgress::timeLeftLabel(secondsLeft), label);
    }

    void chipContent_data() {
        QTest::addColumn<std::optional<double>>("estimate");
        QTest::addColumn<bool>("hasStart");
        QTest::addColumn<std::optional<QString>>("estimateText");
        QTest::addColumn<std::optional<EnhanceProviderID>>("backEnd");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        const std::optional<QString> none;
        const std::optional<QString> estimating(QStringLiteral("estimating\u2026"));
        // 10 of 40 s is a fraction of 0.25 with 30 s left. The estimate text is set but absent
        // from the expected words: a timed chip counts down by itself, and the spinner is what
        // shows that text.
        QTest::newRow("40 s estimate, 10 s in")
            << std::optional(40.0) << true << std::optional(QStringLiteral("about 40 s"))
            << std::optional(EnhanceProviderID::bedrock) << 10.0 << true << 0.25
            << QStringLiteral("About 30 s left \u00B7 Bedrock AU");
        // 55 / 40 would be 1.375; the ceiling of 0.95 keeps the bar short of full while the reply
        // is still awaited.
        QTest::newRow("past the estimate stays at the ceiling")
            << std::optional(40.0) << true << none << std::optional(EnhanceProviderID::cloud) << 55.0 << true << 0.95
            << QStringLiteral("Almost there\u2026 \u00B7 OpenRouter");
        QTest::newRow("timed without a back end has no suffix")
            << std::optional(100.0) << true << none << std::optional<EnhanceProviderID>() << 0.0 << true << 0.0
            << QStringLiteral("About 2 min left");
        QTest::newRow("no estimate: spinner")
            << std::optional<double>() << true << none << std::optional(EnhanceProviderID::cloud) << 3.0 << false << 0.0
            << QStringLiteral("Enhancing on OpenRouter\u2026");
        // An estimate of 0 must be treated like a missing one, since elapsed time can't be divided
        // by it.
        QTest::newRow("estimate of 0: spinner with its text")
            << std::optional(0.0) << true << estimating << std::optional(EnhanceProviderID::cloud) << 3.0 << false
            << 0.0 << QStringLiteral("Enhancing on OpenRouter\u2026 (estimating\u2026)");
        QTest::newRow("no start time: spinner")
            << std::optional(20.0) << false << none << std::optional(EnhanceProviderID::localModel) << 0.0 << false
            << 0.0 << QStringLiteral("Enhancing on on-device (local)\u2026");
        QTest::newRow("no back end") << std::optional<double>() << false << estimating
                                     << std::optional<EnhanceProviderID>() << 0.0 << false << 0.0
                                     << QStringLiteral("Enhancing\u2026 (estimating\u2026)");
        QTest::newRow("system model on-device")
            << std::optional<double>() << false << none << std::optional(EnhanceProviderID::onDevice) << 0.0 << false
            << 0.0 << QStringLiteral("Enhancing on on-device (system model)\u2026");
    }
    void chipContent() {
        QFETCH(std::optional<double>, estimate);
        QFETCH(bool, hasStart);
        QFETCH(std::optional<QString>, estimateText);
        QFETCH(std::optional<EnhanceProviderID>, backEnd);
        QFETCH(double, elapsed);
        QFETCH(bool, timed);
        QFETCH(double, fraction);
        QFETCH(QString, text);
        // A row without a start time passes nullopt rather than some early date, because a missing
        // start is itself one of the spinner cases.
        const EnhanceProgress::Inputs inputs{estimate, hasStart ? std::optional(start) : std::nullopt, estimateText,
                                             backEnd};
        const EnhanceProgress progress = EnhanceProgress::at(inputs, start.addMSecs(qint64(elapsed * 1000)), 0.95);
        QCOMPARE(progress.timed, timed);
        QCOMPARE(progress.fraction, fraction);
        QCOMPARE(progress.text, text);
    }

    // A different value goes into each field, so inputs taken from the wrong field show up. The
    // back end comes from the active provider, the one running now, not from the user's selection.
    void inputsAreTheSessionsEstimateFields() {
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("s.conf")));
        SessionStore session(settings);
        session.setEnhanceEstimateSeconds(12.0);
        session.setEnhanceGenerationStartedAt(start);
        session.setEnhanceEstimateText(QStringLiteral("about 10 s"));
        session.setActiveEnhanceProviderId(EnhanceProviderID::localModel);
        const EnhanceProgress::Inputs inputs = EnhanceProgress::Inputs::of(session);
        QCOMPARE(inputs.estimateSeconds, 12.0);
        QCOMPARE(inputs.startedAt, start);
        QCOMPARE(inputs.estimateText, QStringLiteral("about 10 s"));
        QCOMPARE(inputs.backEnd, EnhanceProviderID::localModel);
    }
};

QTEST_GUILESS_MAIN(TestEnhanceProgress)
#include "TestEnhanceProgress.moc"
