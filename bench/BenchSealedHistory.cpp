// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for a sealed history of 10,000 sessions, as the history keeps, saves and opens it (every change
// rewrites and reseals the whole file), beside the raw AES-256-GCM speed of OpenSSL over the same bytes from
// the same run: memory held once opened and the opening's peak (against the file's size), a save after one
// change and a full save (against raw encryption), and beside the save what the disk alone takes for the same
// bytes. The keyring is left out: a save adds one keyring read (tens of milliseconds) to these figures. An
// argument sets the number of sessions.
#include "GeneratedHistory.h"
#include "ProcessMemory.h"
#include "RawGcm.h"
#include "store/AesGcm.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryPlaintext.h"
#include "store/SealedFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace vantrel;

namespace {

using Sessions = QList<StoredSession>;

constexpr int wordsPerSession = 2000;
constexpr int runs = 5;

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

/// Minimum, median and maximum of `runs` figures.
struct Spread {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double at(double share) const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(share * double(sorted.size() - 1))];
    }
    double median() const { return at(0.5); }
    QByteArray text() const { return QString::asprintf("%.1f / %.1f / %.1f", at(0), at(0.5), at(1)).toUtf8(); }
};

/// What the disk alone takes for one file's bytes, in milliseconds.
struct DiskAlone {
    double writeMs = 0; ///< writing them to a new file
    double syncMs = 0;  ///< syncing that file's data
    double freeMs = 0;  ///< removing a file of that size, as a save does with the backup it replaces
};

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t done = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (done <= 0)
            return false;
        at += done;
    }
    return true;
}

DiskAlone diskAlone(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    DiskAlone disk;
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || !writeAll(fd, bytes))
        std::printf("raw write FAILED\n");
    disk.writeMs = msSince(timer);
    timer.restart();
    if (::fdatasync(fd) != 0)
        std::printf("raw sync FAILED\n");
    disk.syncMs = msSince(timer);
    ::close(fd);
    timer.restart();
    if (::unlink(name.constData()) != 0)
        std::printf("raw removal FAILED\n");
    disk.freeMs = msSince(timer);
    return disk;
}

DictationHistoryItem newSession(const DictationHistoryItem& like) {
    DictationHistoryItem item = like;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Added");
    return item;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sessionCount = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const QByteArray key = AesGcm::randomBytes(32).value_or(QByteArray(32, 'k'));
    QTemporaryDir folder;
    const QString path = folder.filePath(HistoryCrypto::historyFileName);
    // The history's own reading and writing, sealed with a key at hand instead of the keyring's.
    SealedFileStore<Sessions> store = DictationHistoryStore::sealedStore(
        HistoryCrypto(KeychainStore(QStringLiteral("com.vantrel.bench.unused")), folder.path()), path);
    store.seal = [&](const QList<QByteArrayView>& parts, const ByteSink& out) { return AesGcm::seal(key, parts, out); };
    store.unseal = [&](QByteArray sealed) { return AesGcm::open(key, std::move(sealed)); };

    bool ok = true;
    Spread rawSeal, rawOpen, fullSave;
    qsizetype fileBytes = 0;
    DictationHistoryItem sample;
    {
        const QList<DictationHistoryItem> history = bench::generatedHistory(sessionCount, wordsPerSession);
        sample = history.first();
        const QByteArray plaintext = bench::historyPlaintext(history);
        fileBytes = plaintext.size();
        for (int run = 0; run < runs; ++run) {
            const auto [sealMs, openMs] = bench::rawGcm(key, plaintext);
            rawSeal.add(sealMs);
            rawOpen.add(openMs);
        }
        for (int run = 0; run < runs; ++run) { // from the items: every session encoded, as a first save does
            QElapsedTimer timer;
            timer.start();
            Sessions sessions;
            sessions.reserve(history.size());
            for (const DictationHistoryItem& item : history)
                sessions.append(StoredSession(item));
            ok = store.writeEncoded(HistoryPlaintext::parts(sessions)).ok() && ok;
            fullSave.add(msSince(timer));
        }
    } // the items go: what stays resident is the application and what it opens next

    const qint64 before = bench::residentBytes();
    bench::resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    SealedFileStore<Sessions>::ReadOutcome opened = store.read();
    const double openMs = msSince(timer);
    const qint64 peak = bench::peakResidentBytes() - before;
    const qint64 held = bench::residentBytes() - before;
    ok = opened.status == SealedFileStore<Sessions>::ReadOutcome::Status::loaded &&
         opened.value.size() == sessionCount && ok;

    // A save after one change: the new session encoded, every other sealed as kept, straight into the file.
    Spread oneChange, diskWrite, diskSync, diskWriteAndSync, diskFree;
    Sessions sessions = opened.value;
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        sessions.prepend(StoredSession(newSession(sample)));
        ok = store.writeEncoded(HistoryPlaintext::parts(sessions)).ok() && ok;
        oneChange.add(msSince(timer));
        QThreadPool::globalInstance()->waitForDone(); // the replaced backup freed before the disk is timed alone
        const DiskAlone disk = diskAlone(folder.filePath(QStringLiteral("plain")), SealedFile::read(path).bytes);
        diskWrite.add(disk.writeMs);
        diskSync.add(disk.syncMs);
        diskWriteAndSync.add(disk.writeMs + disk.syncMs);
        diskFree.add(disk.freeMs);
    }

    const double raw = rawSeal.median();
    std::printf("sealed history: %d sessions x %d words, file %.1f MiB; min / median / max of %d runs, in ms\n",
                sessionCount, wordsPerSession, bench::mib(fileBytes), runs);
    std::printf("  OpenSSL raw AES-256-GCM over the file's bytes: encrypt %s, decrypt %s\n", rawSeal.text().constData(),
                rawOpen.text().constData());
    std::printf(
        "  save after one change (sealed into the file, synced, backup linked, renamed; the replaced backup freed "
        "after): %s = %.1fx raw encrypt "
        "(goal <= 3x)\n",
        oneChange.text().constData(), oneChange.median() / raw);
    std::printf("    the disk alone on the same bytes: write %s + sync %s = %s = %.1fx raw encrypt\n",
                diskWrite.text().constData(), diskSync.text().constData(), diskWriteAndSync.text().constData(),
                diskWriteAndSync.median() / raw);
    std::printf(
        "    the disk removing a file of that size, as happens after the save to the backup it replaced: %s = %.1fx\n",
        diskFree.text().constData(), diskFree.median() / raw);
    std::printf("  full save (encode every session, seal, replace): %s = %.1fx raw encrypt\n",
                fullSave.text().constData(), fullSave.median() / raw);
    std::printf("  open (read, open in place, check and slice every session): %.1f ms = %.1fx raw decrypt\n", openMs,
                openMs / rawOpen.median());
    std::printf("  memory held once opened: %.1f MiB = %.2fx the file (goal <= 2x)\n", bench::mib(held),
                double(held) / double(fileBytes));
    std::printf("  opening peak: %.1f MiB = %.2fx the file (goal <= 1.5x)\n", bench::mib(peak),
                double(peak) / double(fileBytes));
    if (!ok)
        std::printf("  FAILED\n");
    return ok ? 0 : 1;
}
