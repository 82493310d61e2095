// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PrivacyCaptions.h"

#include <QLocale>
#include <QTest>

using namespace vantrel;
using Reason = SystemLanguageModel::UnavailableReason;

/// What the Privacy tab says about each pass, for both switches and the system model's states.
class TestPrivacyCaptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Number text built from the default QLocale would use a comma as the decimal separator on
    // some machines. Fixing US English keeps it a point, as in the "3.4 seconds" expected below.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void captionsBySwitchesAndSystemModel_data() {
        QTest::addColumn<bool>("redact");
        QTest::addColumn<bool>("correct");
        // An int column lets one value mean both cases: numbers from 0 up are cast back to the
        // enum, and -1 leaves the reason unset.
        QTest::addColumn<int>("reason");        // -1: available
        QTest::addColumn<QString>("redaction"); // empty: none; a leading "!" marks a warning
        QTest::addColumn<QString>("drugs");
        // The test passes 3.42 seconds as the last pass's time, so this text also pins the
        // rounding to one decimal.
        const QString available = QStringLiteral("System model available \u2014 full on-device redaction runs on this "
                                                 "computer before each cloud request. The last pass took 3.4 seconds.");
        const QString askFirst =
            QStringLiteral("!System model unavailable \u2014 The local model isn't downloaded yet. A "
                           "cloud request stops before anything is sent and asks whether to send it "
                           "with only the regex-detectable categories (phone, email, date of birth, "
                           "Medicare/SSN) redacted. Names and full addresses would then reach the "
                           "cloud, and the completed Enhance shows a warning banner.");
        const QString noCorrection =
            QStringLiteral("!System model unavailable \u2014 The local model isn't downloaded yet. "
                           "Drug-name correction will not run, and each cloud Enhance will say so.");
        const int none = -1;
        const int missing = int(Reason::notDownloaded);
        // With both switches off, the model's state makes no difference: neither caption appears,
        // even when the model is missing.
        QTest::newRow("both off, available") << false << false << none << ""
                                             << "";
        QTest::newRow("both off, unavailable") << false << false << missing << ""
                                               << "";
        QTest::newRow("redact, available") << true << false << none << available << "";
        QTest::newRow("redact, unavailable") << true << false << missing << askFirst << "";
        // The two passes differ here. With a working model, redaction gets an informative caption,
        // but drug-name correction gets none; it speaks up only when it cannot run.
        QTest::newRow("correct, available") << false << true << none << ""
                                            << "";
        QTest::newRow("correct, unavailable") << false << true << missing << "" << noCorrection;
        QTest::newRow("both, available") << true << true << none << available << "";
        QTest::newRow("both, unavailable") << true << true << missing << askFirst << noCorrection;
        // Only the clause naming the reason changes between unavailable states. QString::replace
        // edits in place, so each constant is copied before the swap.
        QTest::newRow("both, failed to load")
            << true << true << int(Reason::failedToLoad)
            << QString(askFirst).replace("isn't downloaded yet", "failed to load")
            << QString(noCorrection).replace("isn't downloaded yet", "failed to load");
    }
    void captionsBySwitchesAndSystemModel() {
        QFETCH(bool, redact);
        QFETCH(bool, correct);
        QFETCH(int, reason);
        QFETCH(QString, redaction);
        QFETCH(QString, drugs);
        // Counts how often the captions code asks for the model's state, which a plain value
        // passed in could not reveal.
        int asked = 0;
        const auto systemModel = [&] {
            ++asked;
            SystemLanguageModel::Availability availability;
            // An Availability whose reason is left unset is what the "available" rows hand over.
            if (reason >= 0)
                availability.reason = Reason(reason);
            return availability;
        };
        const PrivacyCaptions captions = PrivacyCaptions::of(redact, correct, systemModel, 3.42);
        // Turns a row's text into the optional caption to compare with: "" gives no caption, and
        // "!System model…" gives the text from "System" on with the warning flag set.
        const auto expected = [](const QString& text) -> std::optional<PrivacyCaptions::Caption> {
            if (text.isEmpty())
                return std::nullopt;
            const bool warning = text.startsWith(QLatin1Char('!'));
            return PrivacyCaptions::Caption{warning ? text.mid(1) : text, warning};
        };
        // Comparing whole optionals checks presence, text and warning flag at once.
        QCOMPARE(captions.redaction, expected(redaction));
        QCOMPARE(captions.drugNames, expected(drugs));
        // With both switches on the count is still 1, so a single answer has to serve both
        // captions.
        QCOMPARE(asked, redact || correct ? 1 : 0); // asked only while a pass is switched on
    }

    // Passes no last-pass time while redaction is on and the model is available. The caption must
    // still appear, but without a duration.
    void beforeAnyPassTheTimeIsNotMadeUp() {
        const PrivacyCaptions captions = PrivacyCaptions::of(
            true, false, [] { return SystemLanguageModel::Availability{}; }, std::nullopt);
        // QVERIFY returns from the test on failure, so the dereferences below are reached only
        // when a caption exists.
        QVERIFY(captions.redaction);
        QVERIFY(!captions.redaction->text.contains(QStringLiteral("seconds")));
        QVERIFY(!captions.redaction->text.contains(QStringLiteral("2-10")));
    }
};

QTEST_GUILESS_MAIN(TestPrivacyCaptions)
#include "TestPrivacyCaptions.moc"
