// SPDX-License-Identifier: GPL-3.0-or-later
// Start to window: the time from launching the application until its main window first paints, with an empty
// history and with 10,000 saved sessions of 2,000 words. Each launch is a fresh process of this program,
// which starts exactly as the application does (same names, same shell) in folders of its own. Needs the
// keyring: run it through scripts/with-test-services. Goal: 10,000 sessions within 1.3 times the empty figure.
#include "GeneratedHistory.h"
#include "core/Settings.h"
#include "store/HistoryCrypto.h"
#include "store/SealedFile.h"
#include "workspace/ui/ApplicationShell.h"
#include "workspace/ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vantrel;

namespace {

constexpr int wordsPerSession = 2000;
constexpr int launchesPerCase = 15;
const char* const childArgument = "--launch";
const char* const paintedLine = "painted";

/// As the application's main() names itself: the folders and the keyring entry follow from these names.
void nameTheApplication() {
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setDesktopFileName(QStringLiteral("com.vantrel.Vantrel"));
}

/// Says so on stdout when a main window first paints, then ends the process.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<MainWindow*>(watched)) {
            std::printf("%s\n", paintedLine);
            std::fflush(stdout);
            std::_Exit(0); // the figure is taken; tearing the application down is not part of it
        }
        return false;
    }
};

/// A home of folders for one case, holding `sessions` saved sessions (none: no history file at all).
bool prepareHome(const QString& home, int sessions) {
    for (const char* folder : {"config", "data", "cache"})
        QDir().mkpath(home + u'/' + QLatin1String(folder));
    if (sessions == 0)
        return true;
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    const HistoryCrypto crypto;
    const QByteArray plaintext = bench::historyPlaintext(bench::generatedHistory(sessions, wordsPerSession));
    QDir().mkpath(QFileInfo(crypto.filePath(HistoryCrypto::historyFileName)).absolutePath());
    return SealedFile::replace(crypto.filePath(HistoryCrypto::historyFileName),
                               [&](const ByteSink& out) { return crypto.seal({plaintext}, out); })
        .ok();
}

/// Milliseconds from starting the process until its window painted; negative when it never did.
double startToWindow(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setStandardErrorFile(QProcess::nullDevice()); // the platform's and the start's own log lines
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
    while (child.waitForReadyRead(60000))
        if (child.readAll().contains(paintedLine)) {
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            child.waitForFinished();
            return ms;
        }
    child.kill();
    child.waitForFinished();
    return -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// Outside any namespace, as Q_INIT_RESOURCE needs.
static int launch(int argc, char** argv) {
    QApplication app(argc, argv);
    nameTheApplication();
    Q_INIT_RESOURCE(resources);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    ApplicationShell shell(Settings::shared());
    shell.start();
    return app.exec();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], childArgument) == 0)
        return launch(argc, argv);

    QCoreApplication app(argc, argv);
    nameTheApplication();
    QTemporaryDir folder;
    const QString empty = folder.filePath(QStringLiteral("empty"));
    const QString full = folder.filePath(QStringLiteral("full"));
    if (!prepareHome(empty, 0) || !prepareHome(full, 10000)) {
        std::printf("FAILED: the history could not be written\n");
        return 1;
    }
    std::vector<double> emptyMs;
    std::vector<double> fullMs;
    for (int round = 0; round < launchesPerCase; ++round) { // alternating, so a busy moment hits both alike
        emptyMs.push_back(startToWindow(empty));
        fullMs.push_back(startToWindow(full));
    }
    if (*std::min_element(emptyMs.begin(), emptyMs.end()) < 0 || *std::min_element(fullMs.begin(), fullMs.end()) < 0) {
        std::printf("FAILED: a window never painted\n");
        return 1;
    }
    std::printf("Start to window (median of %d launches, fastest in brackets)\n", launchesPerCase);
    std::printf("  empty history:        %7.1f ms (%7.1f)\n", median(emptyMs),
                *std::min_element(emptyMs.begin(), emptyMs.end()));
    std::printf("  10000 sessions:       %7.1f ms (%7.1f)\n", median(fullMs),
                *std::min_element(fullMs.begin(), fullMs.end()));
    std::printf("  ratio:                %7.2f (goal: at most 1.30)\n", median(fullMs) / median(emptyMs));
    return 0;
}
