// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibleControls.h"
#include "app/ApplicationSteps.h"
#include "app/DesktopWindow.h"
#include "app/RunningApplication.h"
#include "store/SealedDocument.h"
#include "store/SessionRecoveryFile.h"
#include "support/SpeechSamples.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

using namespace vantrel;
using namespace vantrel::test;

namespace {

/// When the application is killed.
enum class Moment { afterTyping, duringRecording, whileTyping };

QString copyPath() { return QDir(appSupportDirectory()).filePath(SessionRecoveryFile::fileName); }

/// The session the application's recovery copy holds now, read as a reader: no lock taken, nothing moved.
std::optional<RecoveredSession> copyNow() {
    SessionRecoveryFile file{HistoryCrypto()};
    QSignalSpy opened(&file, &SessionRecoveryFile::opened);
    file.open(SealedDocument::Access::read);
    if (!opened.wait(30000))
        return std::nullopt;
    return opened.first().first().value<std::optional<RecoveredSession>>();
}

/// Waits until the copy holds `transcript`; how long that took, or -1 when it never did.
qint64 copyHolds(const QString& transcript) {
    QElapsedTimer waited;
    waited.start();
    const auto holds = [&] {
        const std::optional<RecoveredSession> copy = copyNow();
        return copy && copy->item.transcriptText == transcript;
    };
    return QTest::qWaitFor(holds, windowWaitMs) ? waited.elapsed() : -1;
}

/// Kills the application once a temporary file of a write of the copy shows, or once `keys` has ended: whether
/// the kill came during a write.
bool killDuringAWrite(RunningApplication& app, QProcess& keys) {
    const QDir folder(appSupportDirectory());
    const QStringList temporaries{SessionRecoveryFile::fileName + QStringLiteral(".??????")};
    // Checked as fast as the folder can be listed: the write lasts a few milliseconds.
    while (keys.state() != QProcess::NotRunning && !keys.waitForFinished(0)) {
        if (!folder.entryList(temporaries, QDir::Files | QDir::Hidden).isEmpty()) {
            ::kill(pid_t(app.process().processId()), SIGKILL);
            app.process().waitForFinished(10000);
            return true;
        }
    }
    app.process().kill();
    app.process().waitForFinished(10000);
    return false;
}

void killHard(RunningApplication& app) {
    app.process().kill(); // SIGKILL: nothing of the application runs any more
    app.process().waitForFinished(10000);
}

} // namespace

Q_DECLARE_METATYPE(Moment)

/**
 * The real application killed with SIGKILL at moments that lose the open session today: after typing, during a
 * recording, and while typing goes on (a write of the copy under way or just due). Started again, the Workbench shows
 * the session as the copy held it, the notice offers to keep or discard it, and the history is exactly what it was
 * before the kill. A clean quit leaves no copy.
 */
class TestCrashRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_speech;
    std::unique_ptr<Settings> m_reader;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariable("VANTREL_TEST_DISPLAY").isEmpty(), "run through scripts/with-test-services");
        m_speech = m_work.filePath(QStringLiteral("speech.wav"));
        QVERIFY(SpeechSamples::writeWav(m_speech, QStringLiteral("Blood pressure one forty over ninety.")));
        QVERIFY(prepareSettings(m_work.path(), QStringLiteral("http://127.0.0.1:9")));
        m_reader = std::make_unique<Settings>(m_work.filePath(QStringLiteral("reader.conf")));
    }
    void init() {
        // Every row starts without a history or a copy.
        for (const QString& name : QDir(appSupportDirectory()).entryList(QDir::Files))
            if (name.startsWith(QLatin1String("dictationHistory")) || name.startsWith(QLatin1String("openSession")))
                QFile::remove(QDir(appSupportDirectory()).filePath(name));
    }

    void aKilledSessionComesBack_data() {
        QTest::addColumn<Moment>("moment");
        QTest::newRow("after typing") << Moment::afterTyping;
        QTest::newRow("during a recording") << Moment::duringRecording;
        QTest::newRow("while typing goes on") << Moment::whileTyping;
    }
    void aKilledSessionComesBack() {
        QFETCH(Moment, moment);
        const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
        const QString typed = QStringLiteral(" Kill test 5582, BP 140/90.");
        QString expectedTranscript;
        QString typedWhileKilled;
        QList<DictationHistoryItem> historyBefore;
        qint64 delayMs = -1;
        {
            RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display);
            QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Parakeet provider ready in ")}, 60000),
                     qPrintable(app.output()));
            const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
            QVERIFY(window);
            if (moment == Moment::duringRecording) {
                QVERIFY(pressOnceShown(QStringLiteral("Record")));
                QVERIFY(app.waitForLine({QStringLiteral("[Vantrel Debug] AudioCapture started")}, 20000));
                QVERIFY(playIntoMicrophone(m_speech));
                QVERIFY(QTest::qWaitFor(
                    [] {
                        return !AccessibleControls::text(QStringLiteral("Transcript"))
                                    .value_or(QString())
                                    .trimmed()
                                    .isEmpty();
                    },
                    windowWaitMs));
            } else {
                QVERIFY(AccessibleControls::focus(QStringLiteral("Transcript")));
                QVERIFY(window->typeText(typed));
                QCOMPARE(textOnceShown(QStringLiteral("Transcript"), typed), typed);
            }
            expectedTranscript = AccessibleControls::text(QStringLiteral("Transcript")).value_or(QString());
            delayMs = copyHolds(expectedTranscript);
            QVERIFY2(delayMs >= 0, "the recovery copy never held what the window showed");
            historyBefore = sealedHistory(*m_reader);
            if (moment == Moment::whileTyping) {
                // More keys, and the kill while they still arrive: when a write of the copy is seen under way (its
                // temporary file stands beside the copy), else once they have been typed.
                typedWhileKilled = QStringLiteral(" Follow-up in two weeks with repeat bloods and an ECG.");
                QProcess keys;
                keys.start(QStringLiteral("xdotool"),
                           {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), typedWhileKilled});
                QVERIFY(keys.waitForStarted());
                const bool midWrite = killDuringAWrite(app, keys);
                qInfo("killed %s", midWrite ? "with a write of the copy under way" : "after the last key");
                keys.waitForFinished(10000);
            } else {
                killHard(app);
            }
        }
        QVERIFY(QFile::exists(copyPath()));
        qInfo("the copy held the last change %lld ms after the window showed it", delayMs);

        RunningApplication again(QStringLiteral(VANTREL_APP_PATH), display);
        QVERIFY2(again.waitForLine({QStringLiteral("[Vantrel Debug] Restored the session left open")}, 60000),
                 qPrintable(again.output()));
        QVERIFY(AccessibleControls::shows(QStringLiteral("Keep in History")));
        QCOMPARE(
            QDir(appSupportDirectory())
                .entryList({SessionRecoveryFile::fileName + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden),
            QStringList());
        QVERIFY(AccessibleControls::shows(QStringLiteral("Discard")));
        const QString restored = AccessibleControls::text(QStringLiteral("Transcript")).value_or(QString());
        if (moment == Moment::whileTyping) {
            // What was shown before the last keys, and then a whole prefix of them: never a torn copy.
            QVERIFY2(restored.startsWith(expectedTranscript), qPrintable(restored));
            QVERIFY2(typedWhileKilled.startsWith(restored.mid(expectedTranscript.size())), qPrintable(restored));
        } else {
            QCOMPARE(restored, expectedTranscript);
        }
        QCOMPARE(sealedHistory(*m_reader), historyBefore);

        // A clean quit keeps the note in History and leaves no copy.
        const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
        QVERIFY(window);
        QVERIFY(window->pressKeys(QStringLiteral("ctrl+q")));
        QVERIFY2(again.process().waitForFinished(30000), "the application did not quit");
        QCOMPARE(again.process().exitCode(), 0);
        QVERIFY(!QFile::exists(copyPath()));
        QVERIFY(!sealedHistory(*m_reader).isEmpty());
        QVERIFY2(!again.output().contains(typed.trimmed()) && !again.errorOutput().contains(typed.trimmed()),
                 "patient text reached the output");
    }
};

QTEST_MAIN(TestCrashRecovery)
#include "TestCrashRecovery.moc"
