// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "speech/DiarizationProvider.h"
#include "support/PrintedLines.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace vantrel;

// Prepares the offline speaker diarizer against real folders and checks its identity, its two
// printed lines and its answer to empty input. A private helper turns the asynchronous preparation
// into a blocking call by running the event loop until the callback has stored its result. Each
// test works in its own folder under the isolated root.
class TestDiarizationProvider : public QObject {
    Q_OBJECT

private:
    std::optional<Result<std::shared_ptr<DiarizationProvider>>> prepare(const QString& sharedRoot) {
        Settings settings(QDir(test::isolatedRoot()).filePath(QStringLiteral("settings.ini")));
        settings.setValue(SettingsKeys::speechModelsSharedRoot, sharedRoot);
        std::optional<Result<std::shared_ptr<DiarizationProvider>>> prepared;
        DiarizationProvider::prepare(settings, this, [&prepared](auto result) { prepared = std::move(result); });
        // QTRY_VERIFY leaves the enclosing function with a plain return, which a function
        // returning a value does not allow, hence the lambda. After a timeout the optional is
        // still empty, so callers test it before the result.
        [&] { QTRY_VERIFY(prepared.has_value()); }();
        return prepared;
    }

private Q_SLOTS:
    void preparesInEitherFolder_data() {
        QTest::addColumn<bool>("sharedUsable");
        QTest::newRow("machine-wide folder") << true;
        QTest::newRow("per-user folder") << false;
    }

    void preparesInEitherFolder() {
        QFETCH(bool, sharedUsable);
        const QString base = QDir(test::isolatedRoot()).filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (!sharedUsable) {
            QFile blocker(base);
            // With a plain file at `base`, the folder "models" cannot be created below it, so
            // preparation has to succeed with another folder.
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder's parent belongs
        }
        test::PrintedLines printed;
        const auto prepared = prepare(QDir(base).filePath(QStringLiteral("models")));
        QVERIFY(prepared && prepared->ok());
        QCOMPARE(prepared->value()->displayName(), QStringLiteral("Offline Speaker Diarization"));
        QVERIFY(prepared->value()->id().endsWith(QLatin1String("offline-diarizer")));
        QCOMPARE(printed.lines().size(), 2);
        QCOMPARE(printed.lines().first(),
                 QStringLiteral("[Vantrel] DiarizationProvider: downloading/loading offline diarizer models…"));
        // The time taken varies, so only its shape is fixed: two decimals and an "s", such as
        // 0.42s.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[Vantrel\] DiarizationProvider: model ready in \d+\.\d\ds$)"))
                     .match(printed.lines().last())
                     .hasMatch(),
                 qPrintable(printed.lines().last()));
    }

    void noSamplesGiveNoTurns() {
        const auto prepared = prepare(QDir(test::isolatedRoot()).filePath(QStringLiteral("models")));
        QVERIFY(prepared && prepared->ok());
        std::optional<Result<QList<SpeakerSegment>>> turns;
        // Empty input is a success with an empty list, not an error.
        prepared->value()->diarize({}, this, {}, [&turns](auto result) { turns = std::move(result); });
        QTRY_VERIFY(turns.has_value());
        QVERIFY(turns->ok());
        QVERIFY(turns->value().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiarizationProvider)
#include "TestDiarizationProvider.moc"
