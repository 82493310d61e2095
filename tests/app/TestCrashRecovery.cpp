// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibleControls.h"
#include "app/ApplicationSteps.h"
#include "app/DesktopWindow.h"
#include "app/RunningApplication.h"
#include "store/KeychainStore.h"
#include "store/SealedDocument.h"
#include "store/SessionRecoveryFile.h"
#include "support/BedrockProxy.h"
#include "support/SmallDisk.h"
#include "support/SpeechSamples.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

/**
 * A D-Bus session bus of its own with nothing on it that could start a keyring (no service folders), and the
 * accessibility bus announced on it, as on a desktop without a Secret Service. Ended when it goes away.
 */
class SessionBusWithoutKeyring {
public:
    bool start() {
        QFile config(m_folder.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write("<busconfig><type>session</type><listen>unix:tmpdir=" + m_folder.path().toUtf8() +
                         "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                         "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                         "</busconfig>") <= 0)
            return false;
        config.close();
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                    QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(10000))
            return false;
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_accessibility.setProcessEnvironment(environment);
        m_accessibility.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                              {QStringLiteral("--launch-immediately")});
        const auto announced = [&environment] {
            QProcess ask;
            ask.setProcessEnvironment(environment);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")});
            return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true");
        };
        return !m_address.isEmpty() && m_accessibility.waitForStarted() && QTest::qWaitFor(announced, 10000);
    }
    const QString& address() const { return m_address; }

    ~SessionBusWithoutKeyring() {
        // The launcher ends the accessibility bus it started when it is asked to end.
        for (QProcess* process : {&m_accessibility, &m_bus}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_accessibility;
    QString m_address;
};

/// When the application is killed.
enum class Moment { afterTyping, duringRecording, afterEnhance, afterLineEditOfTheEnhancedNote, whileTyping };

QString copyPath() { return QDir(appSupportDirectory()).filePath(SessionRecoveryFile::fileName); }

/// The temporary files of writes of the copy that stand beside it now.
QStringList copyTemporaries() {
    return QDir(appSupportDirectory())
        .entryList({SessionRecoveryFile::fileName + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
}

/// The session the application's recovery copy holds now, read as a reader: no lock taken, nothing moved.
std::optional<RecoveredSession> copyNow() {
    SessionRecoveryFile file{HistoryCrypto()};
    QSignalSpy opened(&file, &SessionRecoveryFile::opened);
    file.open(SealedDocument::Access::read);
    if (!opened.wait(30000))
        return std::nullopt;
    return opened.first().first().value<std::optional<RecoveredSession>>();
}

/// Waits until the copy holds the transcript `transcript` gives, asked anew on each try (a recording may still add
/// to it), and `note` as its last version's body, when given; how long that took, or -1 when it never did.
qint64 copyHolds(const std::function<QString()>& transcript, const QString& note = {}) {
    QElapsedTimer waited;
    waited.start();
    const auto holds = [&] {
        const QString expected = transcript();
        const std::optional<RecoveredSession> copy = copyNow();
        return copy && copy->item.transcriptText == expected &&
               (note.isEmpty() || (!copy->item.versions.isEmpty() && copy->item.versions.last().body == note));
    };
    return QTest::qWaitFor(holds, windowWaitMs) ? waited.elapsed() : -1;
}

/// Whether the inotify events waiting on `watch` name a temporary file of a write of the copy.
bool createdATemporary(int watch) {
    static const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(SessionRecoveryFile::fileName) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    alignas(inotify_event) char events[4096];
    bool created = false;
    for (ssize_t length; (length = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            created = created || (event->len > 0 && temporary.match(QFile::decodeName(event->name)).hasMatch());
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    return created;
}

/// Kills the application `afterUs` microseconds after a write of the copy creates its temporary file, or at once
/// when `givenUp` says so first: whether the kill came after a write had begun.
bool killDuringAWrite(RunningApplication& app, const std::function<bool()>& givenUp, int afterUs = 0) {
    // Told by the kernel, so a write that lasts a millisecond is never missed between two looks at the folder.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, QFile::encodeName(appSupportDirectory()).constData(), IN_CREATE);
    bool writing = false;
    while (!writing && !givenUp()) {
        pollfd ready{watch, POLLIN, 0};
        writing = ::poll(&ready, 1, 10) > 0 && createdATemporary(watch);
    }
    // Spun, not slept: the delays are shorter than a sleep's granularity under load.
    QElapsedTimer since;
    since.start();
    while (writing && since.nsecsElapsed() < afterUs * 1000LL) {
    }
    ::kill(pid_t(app.process().processId()), SIGKILL);
    ::close(watch);
    app.process().waitForFinished(10000);
    return writing;
}

void killHard(RunningApplication& app) {
    app.process().kill(); // SIGKILL: nothing of the application runs any more
    app.process().waitForFinished(10000);
}

} // namespace

Q_DECLARE_METATYPE(Moment)

/**
 * The real application killed with SIGKILL at moments that lose the open session today: after typing, during a
 * recording, after an Enhance, after an edit of the enhanced note, and while typing goes on (a write of the copy
 * under way). Started again, the Workbench shows the session as the copy held it, the notice offers
 * to keep or discard it, and the history is exactly what it was before the kill. A clean quit leaves no copy.
 * Killed again and again while the copy is being written, each start finds the copy before or after that write,
 * whole, and the history as it was.
 */
class TestCrashRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    const QString m_enhancedNote = QStringLiteral("Assessment: hypertension.");
    std::unique_ptr<BedrockProxy> m_bedrock;
    QString m_speech;
    std::unique_ptr<Settings> m_reader;
    KeychainStore m_keychain;

    /// Presses Enhance and waits until the Workbench shows the enhanced note and History holds its snapshot.
    bool enhance() {
        if (!pressOnceShown(QStringLiteral("Enhance")) ||
            textOnceShown(QStringLiteral("Note version"), m_enhancedNote) != m_enhancedNote)
            return false;
        return QTest::qWaitFor(
            [this] {
                const QList<DictationHistoryItem> history = sealedHistory(*m_reader);
                return history.size() == 1 && history.first().versions.size() == 1;
            },
            windowWaitMs);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariable("VANTREL_TEST_DISPLAY").isEmpty(), "run through scripts/with-test-services");
        m_bedrock = std::make_unique<BedrockProxy>(m_enhancedNote);
        QVERIFY(m_bedrock->start());
        m_speech = m_work.filePath(QStringLiteral("speech.wav"));
        QVERIFY(SpeechSamples::writeWav(m_speech, QStringLiteral("Blood pressure one forty over ninety.")));
        QVERIFY(prepareSettings(m_work.path(), m_bedrock->base()));
        m_keychain.set(QStringLiteral("bedrock-api-key"), QStringLiteral("e2e-bedrock-key"));
        m_reader = std::make_unique<Settings>(m_work.filePath(QStringLiteral("reader.conf")));
    }
    void cleanupTestCase() { m_keychain.remove(QStringLiteral("bedrock-api-key")); }
    void init() {
        // Every test starts without a history or a copy.
        for (const QString& name : QDir(appSupportDirectory()).entryList(QDir::Files))
            if (name.startsWith(QLatin1String("dictationHistory")) || name.startsWith(QLatin1String("openSession")))
                QFile::remove(QDir(appSupportDirectory()).filePath(name));
    }

    void aKilledSessionComesBack_data() {
        QTest::addColumn<Moment>("moment");
        QTest::newRow("after typing") << Moment::afterTyping;
        QTest::newRow("during a recording") << Moment::duringRecording;
        QTest::newRow("after an Enhance") << Moment::afterEnhance;
        QTest::newRow("after an edit of the enhanced note") << Moment::afterLineEditOfTheEnhancedNote;
        QTest::newRow("while typing goes on") << Moment::whileTyping;
    }
    void aKilledSessionComesBack() {
        QFETCH(Moment, moment);
        const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
        const QString typed = QStringLiteral(" Kill test 5582, BP 140/90.");
        const bool enhanced = moment == Moment::afterEnhance || moment == Moment::afterLineEditOfTheEnhancedNote;
        QString expectedTranscript;
        QString expectedNote; // the enhanced version's body, where there is one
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
            // The transcript as shown, read again while a recording may still change it; hidden once a version shows.
            const auto shownTranscript = [&expectedTranscript] {
                return expectedTranscript = AccessibleControls::text(QStringLiteral("Transcript")).value_or(QString());
            };
            shownTranscript();
            if (enhanced) {
                QVERIFY2(enhance(), qPrintable(app.output()));
                expectedNote = m_enhancedNote;
            }
            if (moment == Moment::afterLineEditOfTheEnhancedNote) {
                QVERIFY(AccessibleControls::focus(QStringLiteral("Note version")));
                QVERIFY(window->pressKeys(QStringLiteral("ctrl+End")));
                QVERIFY(window->typeText(QStringLiteral(" Edited.")));
                expectedNote += QStringLiteral(" Edited.");
                QCOMPARE(textOnceShown(QStringLiteral("Note version"), expectedNote), expectedNote);
            }
            delayMs = moment == Moment::duringRecording
                          ? copyHolds(shownTranscript)
                          : copyHolds([&expectedTranscript] { return expectedTranscript; }, expectedNote);
            QVERIFY2(delayMs >= 0, "the recovery copy never held what the window showed");
            historyBefore = sealedHistory(*m_reader);
            if (moment == Moment::whileTyping) {
                // More keys, slower than a write comes, and the kill while they still arrive, once a write of the
                // copy has begun (its temporary file stands beside the copy): the first comes a couple of seconds
                // after the first key, long before the last.
                typedWhileKilled = QStringLiteral(" Follow-up in two weeks with repeat bloods and an ECG.");
                QProcess keys;
                keys.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                       QStringLiteral("120"), typedWhileKilled});
                QVERIFY(keys.waitForStarted());
                QElapsedTimer typing;
                typing.start();
                const bool midWrite = killDuringAWrite(
                    app, [&keys] { return keys.state() == QProcess::NotRunning || keys.waitForFinished(0); });
                qInfo("killed %lld ms after the first key", typing.elapsed());
                keys.waitForFinished(10000);
                QVERIFY2(midWrite, "no write of the copy began while the keys were typed");
            } else {
                killHard(app);
            }
        }
        const std::optional<RecoveredSession> left = copyNow();
        QVERIFY2(left, "no whole copy was left");
        qInfo("the copy held the last change %lld ms after the window showed it", delayMs);

        RunningApplication again(QStringLiteral(VANTREL_APP_PATH), display);
        QVERIFY2(again.waitForLine({QStringLiteral("[Vantrel Debug] Restored the session left open")}, 60000),
                 qPrintable(again.output()));
        QVERIFY(AccessibleControls::shows(QStringLiteral("Keep in History")));
        QCOMPARE(copyTemporaries(), QStringList());
        QVERIFY(AccessibleControls::shows(QStringLiteral("Discard")));
        if (enhanced) {
            // It reopens on the version that was shown when the session was left: the enhanced note, as edited.
            QCOMPARE(textOnceShown(QStringLiteral("Note version"), expectedNote), expectedNote);
            QVERIFY(pressOnceShown(QStringLiteral("Original")));
        }
        const QString restored = textOnceShown(QStringLiteral("Transcript"), left->item.transcriptText);
        QCOMPARE(restored, left->item.transcriptText);
        if (moment == Moment::whileTyping) {
            // What was shown before the last keys, and then a whole prefix of them: never a torn copy.
            QVERIFY2(restored.startsWith(expectedTranscript), qPrintable(restored));
            const QString keysKept = restored.mid(expectedTranscript.size());
            QVERIFY2(typedWhileKilled.startsWith(keysKept), qPrintable(restored));
            qInfo("restored %lld of the %lld keys typed before the kill", qint64(keysKept.size()),
                  qint64(typedWhileKilled.size()));
        } else if (moment == Moment::duringRecording) {
            // Speech may still have been turned into text up to the kill: what the copy was seen holding, and more.
            QVERIFY2(restored.startsWith(expectedTranscript), qPrintable(restored));
        } else {
            QCOMPARE(restored, expectedTranscript);
        }
        if (enhanced) {
            // The version is named after the prompt that made it: the default prompt.
            QVERIFY(pressOnceShown(QStringLiteral("Clinical note")));
            QCOMPARE(textOnceShown(QStringLiteral("Note version"), expectedNote), expectedNote);
            // History still holds the note as the Enhance saved it, not the edit only the copy held.
            QCOMPARE(historyBefore.size(), 1);
            QCOMPARE(historyBefore.first().versions.last().body, m_enhancedNote);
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
        for (const QString& text : {typed.trimmed(), expectedNote})
            if (!text.isEmpty())
                QVERIFY2(!again.output().contains(text) && !again.errorOutput().contains(text),
                         "patient text reached the output");
    }

    // History and the crash copy both failing on the data folder's disk: the window never says the note is safe,
    // it says a crash or a quit would lose it; killed then, the note as typed last is not what comes back, only the
    // copy written before the disk failed, and History holds nothing it did not hold.
    void aNoteNeitherHistoryNorTheCopyKeepsIsNeverCalledSafe_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("full disk") << "full disk";
        QTest::newRow("read-only folder") << "read-only";
    }
    void aNoteNeitherHistoryNorTheCopyKeepsIsNeverCalledSafe() {
        QFETCH(QString, cause);
        const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
        SmallDisk disk(appSupportDirectory());
        if (!disk.mount())
            QSKIP("a disk of its own needs root");
        const QString before = QStringLiteral("Disk test 4471.");
        const QString after = QStringLiteral(" Typed once the disk failed.");
        {
            RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display);
            QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 60000),
                     qPrintable(app.output()));
            const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
            QVERIFY(window);
            QVERIFY(AccessibleControls::focus(QStringLiteral("Transcript")));
            QVERIFY(window->typeText(before));
            QCOMPARE(textOnceShown(QStringLiteral("Transcript"), before), before);
            QVERIFY2(copyHolds([&] { return before; }) >= 0, "the copy never held what the window showed");
            if (cause == u"full disk")
                disk.fill();
            else
                disk.setReadOnly(true);
            QVERIFY(window->typeText(after));
            QCOMPARE(textOnceShown(QStringLiteral("Transcript"), before + after), before + after);
            QVERIFY(pressOnceShown(QStringLiteral("Save to history")));
            const auto said = [](const QString& start) {
                const std::optional<QStringList> names = AccessibleControls::shownNames();
                return names && std::any_of(names->cbegin(), names->cend(),
                                            [&](const QString& name) { return name.contains(start); });
            };
            QVERIFY2(QTest::qWaitFor([&] { return said(QStringLiteral("A crash or a quit now would lose this note")); },
                                     windowWaitMs),
                     qPrintable(AccessibleControls::shownNames().value_or(QStringList()).join(u'\n')));
            QVERIFY(!said(QStringLiteral("would lose nothing")));
            killHard(app);
        }
        if (cause == u"full disk")
            disk.free();
        else
            disk.setReadOnly(false);
        QVERIFY(sealedHistory(*m_reader).isEmpty());
        RunningApplication again(QStringLiteral(VANTREL_APP_PATH), display);
        QVERIFY2(again.waitForLine({QStringLiteral("[Vantrel Debug] Restored the session left open")}, 60000),
                 qPrintable(again.output()));
        QCOMPARE(textOnceShown(QStringLiteral("Transcript"), before), before);
        QVERIFY(sealedHistory(*m_reader).isEmpty());
        killHard(again); // before its disk goes
    }

    // Without a keyring the copy cannot be sealed: the notice that says so comes with the first keys typed, after
    // the window was laid out, and is on the screen.
    void theCrashNoticeShowsWithoutAKeyring() {
        const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
        SessionBusWithoutKeyring bus;
        QVERIFY(bus.start());
        // The accessibility controls are found through that bus too.
        const QByteArray sharedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto restoreBus = qScopeGuard([&sharedBus] { qputenv("DBUS_SESSION_BUS_ADDRESS", sharedBus); });
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display, environment);
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 60000),
                 qPrintable(app.output()));
        const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
        QVERIFY(window);
        QVERIFY(AccessibleControls::focus(QStringLiteral("Transcript")));
        QVERIFY(window->typeText(QStringLiteral(" Typed without a keyring.")));
        QString fault;
        const bool shown = QTest::qWaitFor(
            [&fault] {
                return (fault = notOnScreen(QStringLiteral("Crash protection is off"), QStringLiteral("Notices")))
                    .isEmpty();
            },
            windowWaitMs);
        QVERIFY2(shown, qPrintable(fault));
    }

    void aKillDuringAWriteOfTheCopyLeavesOneWhole() {
        const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
        // How long after a write's temporary file shows each kill comes: from its first bytes to past its rename.
        const QList<int> delaysUs{0, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000};
        QString before; // the transcript the copy held before the latest change
        QString change; // the keys of that change
        QList<DictationHistoryItem> historyBefore;
        int previousKept = 0, changeKept = 0, writesMissed = 0;
        for (qsizetype start = 0; start <= delaysUs.size(); ++start) {
            if (start > 0) {
                // Read as it lies, before a start could move anything: the copy of before that write, or of after
                // it (with the keys that had arrived by then), and nothing torn.
                const std::optional<RecoveredSession> copy = copyNow();
                QVERIFY2(copy, "the copy could not be opened after the kill");
                const QString kept = copy->item.transcriptText;
                QVERIFY2(kept.startsWith(before) && change.startsWith(kept.mid(before.size())), qPrintable(kept));
                (kept == before ? previousKept : changeKept) += 1;
                before = kept;
                QCOMPARE(sealedHistory(*m_reader), historyBefore);
            }
            RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display);
            QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 60000),
                     qPrintable(app.output()));
            const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
            QVERIFY(window);
            if (start == 0) {
                // A saved session in History, and the copy of the open one.
                change = QStringLiteral(" Kill test 5582, BP 140/90.");
                QVERIFY(AccessibleControls::focus(QStringLiteral("Transcript")));
                QVERIFY(window->typeText(change));
                QCOMPARE(textOnceShown(QStringLiteral("Transcript"), change), change);
                QVERIFY2(enhance(), qPrintable(app.output()));
                QVERIFY(copyHolds([&change] { return change; }, m_enhancedNote) >= 0);
                before = change;
                historyBefore = sealedHistory(*m_reader);
                killHard(app);
                continue;
            }
            QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Restored the session left open")}, 60000),
                     qPrintable(app.output()));
            // It reopens on the version last shown (the enhanced note at first): the keys go to the transcript.
            QVERIFY(pressOnceShown(QStringLiteral("Original")));
            QCOMPARE(textOnceShown(QStringLiteral("Transcript"), before), before);
            QVERIFY(AccessibleControls::shows(QStringLiteral("Keep in History")));
            if (start == delaysUs.size()) {
                // Last, a clean quit: the note goes to History and the copy goes.
                QVERIFY(window->pressKeys(QStringLiteral("ctrl+q")));
                QVERIFY2(app.process().waitForFinished(30000), "the application did not quit");
                QCOMPARE(app.process().exitCode(), 0);
                QVERIFY(!QFile::exists(copyPath()));
                QVERIFY(copyTemporaries().isEmpty());
                break;
            }
            change = QStringLiteral(" r%1.").arg(start);
            QVERIFY(AccessibleControls::focus(QStringLiteral("Transcript")));
            QVERIFY(window->pressKeys(QStringLiteral("ctrl+End")));
            QVERIFY(window->typeText(change));
            QDeadlineTimer due(windowWaitMs);
            if (!killDuringAWrite(
                    app, [&due] { return due.hasExpired(); }, delaysUs.at(start - 1)))
                ++writesMissed;
        }
        QVERIFY(!QFile::exists(
            QDir(appSupportDirectory()).filePath(SessionRecoveryFile::fileName + QStringLiteral(".unreadable"))));
        qInfo("%lld kills 0 to %d us after a write began: the copy from before it found %d times, from after it %d; "
              "%d writes never seen",
              qint64(delaysUs.size()), delaysUs.last(), previousKept, changeKept, writesMissed);
        QCOMPARE(writesMissed, 0);
    }
};

QTEST_MAIN(TestCrashRecovery)
#include "TestCrashRecovery.moc"
