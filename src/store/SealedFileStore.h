// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "store/AesGcm.h"
#include "store/SealedFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace vantrel {

/**
 * One value kept in one sealed file: encoded, sealed, and written over the previous file, which becomes
 * the ".bak" backup. Its owners (the history, the smart edits) build one whenever they load or save, with
 * HistoryCrypto's seal and open as `seal` and `unseal`. It logs and shows nothing.
 */
template <class Value>
struct SealedFileStore {
    /// Seals the plaintext that the parts join into `out`, piece by piece; nothing reaches `out` without a key.
    using Seal = std::function<Result<void>(const QList<QByteArrayView>& parts, const ByteSink& out)>;
    /// Opens sealed bytes; taken by value, so the bytes read may become the plaintext in place.
    using Unseal = std::function<Result<QByteArray>(QByteArray sealed)>;

    /// What read() found. The failure texts are the owner's load-failure texts.
    struct ReadOutcome {
        enum class Status {
            absent,
            loaded,
            failed,
            notYet,     ///< `unseal` failed in a way `transient` calls passing: reading again may succeed
            keyMissing, ///< `unseal` found no key (`keyMissing`): the file may be whole, and is read once there is one
        };
        Status status = Status::absent;
        Value value{};
        QString failure;
        /// A failed file was read whole but could not be opened or decoded (empty, damaged, sealed under a key not
        /// at hand): reading it again cannot help, and setting it aside loses nothing of it.
        bool unopenable = false;
    };

    QString fileUrl;
    Seal seal;
    Unseal unseal;
    std::function<Result<QByteArray>(const Value&)> encode;
    /// Takes the opened plaintext over, so it may keep (and wipe) that one buffer.
    std::function<Result<Value>(QByteArray plaintext)> decode;
    /// Which `unseal` failures pass by themselves (a key store slow to answer); none when empty.
    std::function<bool(const Error&)> transient;
    /// Which `unseal` failures mean no key could be had, rather than a damaged file; all count as damage when empty.
    std::function<bool(const Error&)> keyMissing = {};
    /// What the user can remove to make room, said when a write would pass `maxBytes`.
    QString makeRoom =
        QCoreApplication::translate("SealedFileStore", "Delete what you no longer need, then save again.");
    /// The largest sealed file written or read: a file that could not be read back is never written.
    qint64 maxBytes = SealedFile::maxBytes;

    /// Encodes, then seals straight into the new file (SealedFile::replace): a failure to encode, or a seal
    /// without a key, leaves the disk untouched; any later failure leaves the file as it was.
    Result<void> write(const Value& value) const {
        Result<QByteArray> encoded = encode(value);
        if (!encoded)
            return encoded.error();
        return writeEncoded({encoded.value()});
    }

    /// write() for an owner that keeps the encoded form itself, as the parts the plaintext joins. A file that
    /// would pass `maxBytes` is refused before anything is sealed or written.
    Result<void> writeEncoded(const QList<QByteArrayView>& plaintext) const {
        qint64 sealedSize = AesGcm::overheadBytes;
        for (const QByteArrayView part : plaintext)
            sealedSize += part.size();
        if (sealedSize > maxBytes)
            return tooLarge(sealedSize);
        return SealedFile::replace(fileUrl, [&](const ByteSink& out) { return seal(plaintext, out); });
    }

    ReadOutcome read() const {
        SealedFile::Contents contents = SealedFile::read(fileUrl, maxBytes);
        if (!contents.exists)
            return {};
        if (contents.readError)
            return failed(QCoreApplication::translate("SealedFileStore", "could not be read from disk: ") +
                          *contents.readError);
        if (contents.bytes.isEmpty())
            return unopenable(QCoreApplication::translate("SealedFileStore", "the file is empty"));
        Result<QByteArray> plaintext = unseal(std::move(contents.bytes)); // never two copies of the file at once
        if (!plaintext && transient && transient(plaintext.error()))
            return {ReadOutcome::Status::notYet, Value{}, plaintext.error().message};
        if (!plaintext && keyMissing && keyMissing(plaintext.error()))
            return {ReadOutcome::Status::keyMissing, Value{}, plaintext.error().message};
        if (!plaintext)
            return unopenable(plaintext.error().message);
        Result<Value> decoded = decode(std::move(plaintext).value());
        if (!decoded)
            return unopenable(decoded.error().message);
        return {ReadOutcome::Status::loaded, std::move(decoded).value(), {}};
    }

private:
    Error tooLarge(qint64 sealedSize) const {
        const auto megabytes = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
        return Error::failure(QCoreApplication::translate("SealedFileStore",
                                                          "The file would grow to %1 MB, past the %2 MB that can be "
                                                          "opened again. %3")
                                  .arg(megabytes(sealedSize), megabytes(maxBytes), makeRoom),
                              QStringLiteral("%1 bytes over the limit of %2").arg(sealedSize - maxBytes).arg(maxBytes));
    }
    static ReadOutcome failed(QString text) { return {ReadOutcome::Status::failed, Value{}, std::move(text)}; }
    static ReadOutcome unopenable(QString text) {
        return {ReadOutcome::Status::failed, Value{}, std::move(text), true};
    }
};

} // namespace vantrel
