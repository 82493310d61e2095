// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "smartedits/SmartEditStore.h"
#include "store/DictationHistoryStore.h"
#include "store/SealedBytes.h"
#include "support/HistoryKeyFixture.h"
#include "support/SmartEditFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/types.h>

using namespace vantrel;

namespace {

constexpr int sessionTotal = 1000;
constexpr int editTotal = 200;
constexpr int sessionsPerStep = 25;
constexpr int editsPerStep = 5;
constexpr int killedChildren = 8; // then one more child finishes the totals

const char* const childFolder = "VANTREL_SOAK_FOLDER";
const char* const childService = "VANTREL_SOAK_SERVICE";
const char* const childMachineStore = "VANTREL_SOAK_MACHINE_STORE";
const char* const childFinishes = "VANTREL_SOAK_FINISHES"; // set for the one child that is not killed

HistoryCrypto cryptoFor(const QString& service, const QString& machineStore, const QString& folder) {
    return HistoryCrypto(KeychainStore(service, MachineSecretStore(machineStore)), folder);
}

QString sessionTitle(int i) { return QStringLiteral("Session %1").arg(i); }
QString editName(int i) { return QStringLiteral("Edit %1").arg(i); }

/// How many of the numbered items are there, counting from 0 with none missing; -1 when one is missing.
template <class List, class Name>
int unbrokenCount(const List& items, Name name, const std::function<QString(int)>& expected) {
    QSet<QString> present;
    for (const auto& item : items)
        present.insert(name(item));
    for (int i = 0; i < present.size(); ++i)
        if (!present.contains(expected(i)))
            return -1;
    return int(present.size());
}

/**
 * The child: opens both stores over the folder, then adds numbered sessions and smart edits step by step,
 * after the ones already there, until both totals are reached. Once every change so far is on disk (at the
 * start: what it opened) it prints "saved <sessions> <edits>", so the parent knows what a kill must not lose.
 * A child that is to be killed waits for its kill after the totals instead of ending, so no kill comes too
 * late to land.
 */
int runChild() {
    const QString folder = qEnvironmentVariable(childFolder);
    const HistoryCrypto crypto =
        cryptoFor(qEnvironmentVariable(childService), qEnvironmentVariable(childMachineStore), folder);
    Settings settings(QDir(folder).filePath(QStringLiteral("settings.conf")));
    DictationHistoryStore history(crypto, settings);
    SmartEditStore edits(crypto);
    history.load();
    edits.load();

    const bool finishes = qEnvironmentVariableIsSet(childFinishes);
    int sessions = 0;
    int editCount = 0;
    bool started = false;
    QTimer poll;
    const auto idle = [&] {
        return !history.isLoading() && !edits.isLoading() && !history.isSaving() && !edits.isSaving() &&
               !history.saveFailure() && !edits.saveFailure() && !history.loadFailure() && !edits.loadFailure();
    };
    const auto step = [&] {
        if (!idle())
            return;
        if (!started) { // continue after what an earlier child left on disk
            started = true;
            sessions = int(history.size());
            editCount = int(edits.items().size());
        }
        std::printf("saved %d %d\n", sessions, editCount);
        std::fflush(stdout);
        if (sessions >= sessionTotal && editCount >= editTotal) {
            if (finishes)
                QCoreApplication::exit(0);
            else
                poll.stop();
            return;
        }
        for (int i = 0; i < sessionsPerStep && sessions < sessionTotal; ++i, ++sessions) {
            DictationHistoryItem item;
            item.id = QUuid::createUuid();
            item.title = sessionTitle(sessions);
            item.transcriptText = QString(400, u'w'); // so that a write takes a while
            history.insert(item);
        }
        for (int i = 0; i < editsPerStep && editCount < editTotal; ++i, ++editCount)
            edits.add(test::lineDeletingEdit(editName(editCount)));
    };
    QObject::connect(&poll, &QTimer::timeout, &poll, step);
    poll.start(1);
    const int code = QCoreApplication::exec();
    history.finishSaving();
    edits.finishSaving();
    return code;
}

} // namespace

class TestSealedStoresSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savedWorkSurvivesKillsAtRandomPoints() {
        test::HistoryKeyFixture key;
        QVERIFY(test::sealed(key.crypto(), "makes the history key").ok()); // one key for every child
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);

        int savedSessions = 0;
        int savedEdits = 0;
        int killedMidWrite = 0;
        for (int round = 0; round <= killedChildren; ++round) {
            const bool lastRound = round == killedChildren;
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(childFolder), key.folder());
            environment.insert(QString::fromLatin1(childService), key.keychain().service());
            environment.insert(QString::fromLatin1(childMachineStore), key.machine().root());
            if (lastRound)
                environment.insert(QString::fromLatin1(childFinishes), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            // Killed once it has opened the stores, at a random point of its run.
            const int killAfterMs = int(random.bounded(0, 150));
            if (!lastRound) {
                QVERIFY(child.waitForReadyRead(30000));
                QVERIFY2(!child.waitForFinished(killAfterMs), "a child to be killed ended by itself");
                ::kill(pid_t(child.processId()), SIGKILL);
            }
            QVERIFY(child.waitForFinished(60000));
            if (lastRound)
                QCOMPARE(child.exitCode(), 0);
            static const QRegularExpression savedLine(QStringLiteral("^saved (\\d+) (\\d+)$"));
            for (const QString& line : QString::fromLatin1(child.readAllStandardOutput()).split(u'\n')) {
                const QRegularExpressionMatch match = savedLine.match(line);
                if (match.hasMatch()) {
                    savedSessions = std::max(savedSessions, match.captured(1).toInt());
                    savedEdits = std::max(savedEdits, match.captured(2).toInt());
                }
            }
            static const QRegularExpression temporary(QStringLiteral("\\.enc\\.[A-Za-z0-9]{6}$"));
            if (!QDir(key.folder()).entryList(QDir::Files | QDir::Hidden).filter(temporary).isEmpty())
                ++killedMidWrite;

            // What the next start finds: every change a child saw on disk, and no temporary left.
            Settings settings(key.path(QStringLiteral("settings.conf")));
            DictationHistoryStore history(key.crypto(), settings);
            SmartEditStore edits(key.crypto());
            history.load();
            edits.load();
            QVERIFY(QTest::qWaitFor([&] { return !history.isLoading() && !edits.isLoading(); }, 30000));
            QCOMPARE(history.loadFailure(), std::nullopt);
            QCOMPARE(edits.loadFailure(), std::nullopt);
            const int sessions = unbrokenCount(
                history.headers(), [](const DictationHistoryItem& item) { return item.title; }, sessionTitle);
            const int editCount = unbrokenCount(
                edits.items(), [](const SmartEdit& edit) { return edit.name; }, editName);
            QVERIFY2(
                sessions >= savedSessions,
                qPrintable(
                    QStringLiteral("round %1: %2 of %3 saved sessions").arg(round).arg(sessions).arg(savedSessions)));
            QVERIFY2(
                editCount >= savedEdits,
                qPrintable(
                    QStringLiteral("round %1: %2 of %3 saved smart edits").arg(round).arg(editCount).arg(savedEdits)));
            QStringList left = QDir(key.folder()).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(QStringLiteral("settings.conf"));
            left.removeAll(QStringLiteral("settings.conf.writer.lock"));
            for (const QString& expected :
                 {QStringLiteral("dictationHistory.enc"), QStringLiteral("dictationHistory.enc.bak"),
                  QStringLiteral("dictationHistory.enc.lock"), QStringLiteral("smartEdits.enc"),
                  QStringLiteral("smartEdits.enc.bak"), QStringLiteral("smartEdits.enc.lock")})
                left.removeAll(expected);
            QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("round %1 left %2").arg(round).arg(left.join(u' '))));
        }
        QCOMPARE(savedSessions, sessionTotal);
        QCOMPARE(savedEdits, editTotal);
        qInfo("%d of %d kills left a temporary file behind", killedMidWrite, killedChildren);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childFolder))
        return runChild();
    TestSealedStoresSoak test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSealedStoresSoak.moc"
