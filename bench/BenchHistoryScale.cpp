// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for a history of 100, 1,000 and 10,000 saved sessions of 2,000 words: opening the file, the
// History page (open, scrolling), a save after one change (the GUI thread's share of it and the longest
// stall of the GUI thread while it runs), the memory the opened history holds and the opening's peak, beside
// the file's size and raw AES-256-GCM over its bytes from the same run. Needs the keyring: run it through
// scripts/with-test-services.
// Goals: no GUI stall over 16 ms while the file opens or a save runs, scrolling at 60 frames per second;
// memory held <= 2x the file, opening peak <= 1.5x the file, a save <= 3x raw encryption.
#include "GeneratedHistory.h"
#include "PaintCount.h"
#include "ProcessMemory.h"
#include "RawGcm.h"
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "store/AesGcm.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryCrypto.h"
#include "store/SealedFile.h"
#include "workspace/ui/HistoryListView.h"
#include "workspace/ui/HistorySection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vantrel;

namespace {

constexpr int wordsPerSession = 2000;

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

/// Runs the event loop until `done`, and reports the longest the GUI thread went without serving a 1 ms timer.
double longestStallUntil(const std::function<bool()>& done) {
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        longest = std::max(longest, msSince(sinceTick));
        sinceTick.restart();
    });
    tick.start();
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::max(longest, msSince(sinceTick));
}

struct Written {
    bool ok = false;
    qsizetype bytes = 0;
    double rawSealMs = 0; ///< raw AES-256-GCM encryption of the same bytes
};

Written writeHistory(const HistoryCrypto& crypto, const QString& path, int sessions) {
    const QByteArray plaintext = bench::historyPlaintext(bench::generatedHistory(sessions, wordsPerSession));
    const bool ok = SealedFile::replace(path, [&](const ByteSink& out) { return crypto.seal({plaintext}, out); }).ok();
    const QByteArray key = AesGcm::randomBytes(32).value_or(QByteArray(32, 'k'));
    return {ok, plaintext.size(), bench::rawGcm(key, plaintext).first};
}

bool measure(int sessions) {
    QTemporaryDir folder;
    const HistoryCrypto crypto(KeychainStore(QStringLiteral("com.vantrel.bench.") + QUuid::createUuid().toString()),
                               folder.path());
    const Written file = writeHistory(crypto, crypto.filePath(HistoryCrypto::historyFileName), sessions);
    if (!file.ok)
        return false;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    SessionStore session(settings);
    DictationHistoryStore store(crypto, settings);

    const qint64 before = bench::residentBytes();
    bench::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    store.load();
    const double loadStall = longestStallUntil([&] { return !store.isLoading(); });
    const double loadMs = msSince(timer);
    const qint64 peak = bench::peakResidentBytes() - before;
    const qint64 held = bench::residentBytes() - before;

    timer.restart();
    HistorySection page(store, session, {});
    page.resize(900, 700);
    page.show();
    QApplication::processEvents();
    QApplication::processEvents(); // the layout the first measured card asks for
    page.repaint();
    const double pageMs = msSince(timer);
    const int cards = int(page.list()->cards().size());

    // A frame is the scroll and the events it causes, its own paint of the list among them; a frame whose
    // events brought no paint is painted here, so none is counted without one.
    bench::PaintCount paints(*page.list()->viewport());
    std::vector<double> frames;
    QScrollBar* scroll = page.list()->verticalScrollBar();
    for (int step = 0; step < 200 && scroll->value() < scroll->maximum(); ++step) {
        QElapsedTimer frame;
        frame.start();
        const int paintsBefore = paints.count();
        scroll->setValue(scroll->value() + 60);
        QApplication::processEvents();
        // Outside a running event loop the cards that left the screen are deleted only when asked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (paints.count() == paintsBefore)
            page.list()->viewport()->repaint();
        frames.push_back(msSince(frame));
    }
    std::sort(frames.begin(), frames.end());

    std::vector<double> saveCallMs;
    std::vector<double> saveStall;
    std::vector<double> saveMs;
    for (int round = 0; round < 3; ++round) { // each save encodes only the change
        DictationHistoryItem changed = store.item(sessions / 2).value();
        changed.title += QStringLiteral(" (edited)");
        timer.restart();
        store.upsert(changed);
        saveCallMs.push_back(msSince(timer));
        saveStall.push_back(longestStallUntil([&] { return !store.isSaving(); }));
        saveMs.push_back(msSince(timer));
    }
    const bool saved = !store.loadFailure() && store.size() == sessions;

    auto frameAt = [&frames](double share) {
        return frames.empty() ? 0 : frames[size_t(share * double(frames.size() - 1))];
    };
    const auto late = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 1000.0 / 60; });
    std::printf(
        "%6d sessions: open %7.1f ms (GUI stall %5.1f ms); page open %6.1f ms with %d cards; scroll frame median "
        "%5.2f ms, 90th %5.2f ms, worst %5.2f ms; %td of %zu frames over 16.7 ms\n",
        sessions, loadMs, loadStall, pageMs, cards, frameAt(0.5), frameAt(0.9), frameAt(1.0), late, frames.size());
    std::printf("                file %.1f MiB; memory held %.1f MiB = %.2fx the file, opening peak %.1f MiB = %.2fx; "
                "raw AES-256-GCM encrypt %.1f ms\n",
                bench::mib(file.bytes), bench::mib(held), double(held) / double(file.bytes), bench::mib(peak),
                double(peak) / double(file.bytes), file.rawSealMs);
    for (size_t round = 0; round < saveMs.size(); ++round)
        std::printf("                save %zu: on disk after %7.1f ms = %.1fx raw encrypt; GUI thread %5.2f ms in the "
                    "call, longest stall %5.1f ms\n",
                    round + 1, saveMs[round], saveMs[round] / file.rawSealMs, saveCallMs[round], saveStall[round]);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool ok = true;
    std::printf("History of %d-word sessions\n", wordsPerSession);
    for (const int sessions : {100, 1000, 10000})
        ok = measure(sessions) && ok;
    if (!ok)
        std::printf("FAILED\n");
    return ok ? 0 : 1;
}
