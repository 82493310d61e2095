// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for saving and loading a large sealed history (every change rewrites and reseals the whole
// file), beside the raw AES-256-GCM speed of OpenSSL on the same bytes. The keyring is left out: a save
// adds one keyring read (tens of milliseconds) to these figures.
#include "store/AesGcm.h"
#include "store/SealedFileStore.h"
#include "store/DictationHistoryStore.h"
#include "store/EncodedHistory.h"

#include "GeneratedHistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdio>

#include <unistd.h>

using namespace vantrel;

namespace {

using Items = QList<DictationHistoryItem>;

constexpr int sessionCount = 1000;
constexpr int wordsPerSession = 2000;

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double mibPerSecond(qsizetype bytes, double ms) { return double(bytes) / (1024.0 * 1024.0) / (ms / 1000.0); }

// OpenSSL alone: one AES-256-GCM encryption and decryption over `plaintext`, in milliseconds.
std::pair<double, double> rawGcm(const QByteArray& key, const QByteArray& plaintext) {
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const unsigned char nonce[12] = {};
    // Filled, so page faults of fresh memory are not timed as cipher work.
    QByteArray out(plaintext.size(), '\0');
    QByteArray back(plaintext.size(), '\0');
    unsigned char tag[16];
    int length = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();

    QElapsedTimer timer;
    timer.start();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, k, nonce);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                      reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()));
    EVP_EncryptFinal_ex(context, nullptr, &length);
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag);
    const double sealMs = msSince(timer);

    timer.restart();
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, k, nonce);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(back.data()), &length,
                      reinterpret_cast<const unsigned char*>(out.constData()), int(out.size()));
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag);
    const bool ok = EVP_DecryptFinal_ex(context, nullptr, &length) == 1;
    const double openMs = msSince(timer);
    EVP_CIPHER_CTX_free(context);
    if (!ok || back != plaintext)
        std::printf("raw AES-256-GCM round trip FAILED\n");
    return {sealMs, openMs};
}

// The disk alone: writing `bytes` to a new file and syncing it, in milliseconds.
double rawWriteAndSync(const QString& path, const QByteArray& bytes) {
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0)
        std::printf("raw write FAILED\n");
    file.close();
    return msSince(timer);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray key = AesGcm::randomBytes(32).value_or(QByteArray(32, 'k'));
    QTemporaryDir folder;
    const SealedFileStore<Items> store{
        folder.filePath(QStringLiteral("dictationHistory.enc")),
        [&](const QByteArray& plaintext) { return AesGcm::seal(key, plaintext); },
        [&](const QByteArray& sealed) { return AesGcm::open(key, sealed); },
        [](const Items& items) -> Result<QByteArray> { return DictationHistoryStore::encodeItems(items); },
        &DictationHistoryStore::decodeItems,
        {}, // no unseal failure passes by itself here
    };

    const Items history = bench::generatedHistory(sessionCount, wordsPerSession);
    const QByteArray plaintext = store.encode(history).value();

    QElapsedTimer timer;
    timer.start();
    const bool written = store.write(history).ok();
    const double saveMs = msSince(timer);
    timer.restart();
    const bool written2 = store.write(history).ok(); // the first file becomes the backup
    const double resaveMs = msSince(timer);

    timer.restart();
    const auto outcome = store.read();
    const double loadMs = msSince(timer);
    const bool loaded = outcome.status == SealedFileStore<Items>::ReadOutcome::Status::loaded
                        && outcome.value.size() == history.size();

    // As the history saves after one change: only the new session encoded, the rest joined as kept.
    EncodedHistory kept;
    kept.reset(history);
    kept.encodePending();
    DictationHistoryItem added = history.first();
    added.id = QUuid::createUuid();
    kept.insertAtFront(added);
    timer.restart();
    const bool written3 = store.writeEncoded(kept.plaintext()).ok();
    const double oneChangeMs = msSince(timer);

    timer.restart();
    const QByteArray sealed = AesGcm::seal(key, plaintext).value();
    const double sealMs = msSince(timer);
    timer.restart();
    const bool opened = AesGcm::open(key, sealed).ok();
    const double openMs = msSince(timer);
    const auto [rawSealMs, rawOpenMs] = rawGcm(key, plaintext);
    const double rawWriteMs = rawWriteAndSync(folder.filePath(QStringLiteral("plain")), sealed);

    const qsizetype bytes = plaintext.size();
    std::printf("sealed history: %d sessions x %d words, %.1f MiB of JSON\n", sessionCount, wordsPerSession,
                double(bytes) / (1024.0 * 1024.0));
    std::printf("  save (encode, seal, atomic write): %.1f ms; again with backup: %.1f ms\n", saveMs, resaveMs);
    std::printf("  save after one change (join, seal, write with backup): %.1f ms = %.1fx raw encrypt (goal <= 3x)\n",
                oneChangeMs, oneChangeMs / rawSealMs);
    std::printf("    of which the disk's own write and sync of the same bytes: %.1f ms\n", rawWriteMs);
    std::printf("  load (read, open, decode):         %.1f ms\n", loadMs);
    std::printf("  AesGcm seal %.1f ms (%.0f MiB/s), open %.1f ms (%.0f MiB/s)\n", sealMs, mibPerSecond(bytes, sealMs),
                openMs, mibPerSecond(bytes, openMs));
    std::printf("  OpenSSL raw AES-256-GCM: encrypt %.1f ms (%.0f MiB/s), decrypt %.1f ms (%.0f MiB/s)\n", rawSealMs,
                mibPerSecond(bytes, rawSealMs), rawOpenMs, mibPerSecond(bytes, rawOpenMs));
    const bool ok = written && written2 && written3 && loaded && opened;
    if (!ok)
        std::printf("  FAILED\n");
    return ok ? 0 : 1;
}
