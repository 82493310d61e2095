// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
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
            notYet, ///< `unseal` failed in a way `transient` calls passing: reading again may succeed
        };
        Status status = Status::absent;
        Value value{};
        QString failure;
    };

    QString fileUrl;
    Seal seal;
    Unseal unseal;
    std::function<Result<QByteArray>(const Value&)> encode;
    /// Takes the opened plaintext over, so it may keep (and wipe) that one buffer.
    std::function<Result<Value>(QByteArray plaintext)> decode;
    /// Which `unseal` failures pass by themselves (a key store slow to answer); none when empty.
    std::function<bool(const Error&)> transient;

    /// Encodes, then seals straight into the new file (SealedFile::replace): a failure to encode, or a seal
    /// without a key, leaves the disk untouched; any later failure leaves the file as it was.
    Result<void> write(const Value& value) const {
        Result<QByteArray> encoded = encode(value);
        if (!encoded)
            return encoded.error();
        return writeEncoded({encoded.value()});
    }

    /// write() for an owner that keeps the encoded form itself, as the parts the plaintext joins.
    Result<void> writeEncoded(const QList<QByteArrayView>& plaintext) const {
        return SealedFile::replace(fileUrl, [&](const ByteSink& out) { return seal(plaintext, out); });
    }

    ReadOutcome read() const {
        SealedFile::Contents contents = SealedFile::read(fileUrl);
        if (!contents.exists)
            return {};
        if (contents.readError)
            return failed(QCoreApplication::translate("SealedFileStore", "could not be read from disk: ") +
                          *contents.readError);
        if (contents.bytes.isEmpty())
            return failed(QCoreApplication::translate("SealedFileStore", "the file is empty"));
        Result<QByteArray> plaintext = unseal(std::move(contents.bytes)); // never two copies of the file at once
        if (!plaintext && transient && transient(plaintext.error()))
            return {ReadOutcome::Status::notYet, Value{}, plaintext.error().message};
        if (!plaintext)
            return failed(plaintext.error().message);
        Result<Value> decoded = decode(std::move(plaintext).value());
        if (!decoded)
            return failed(decoded.error().message);
        return {ReadOutcome::Status::loaded, std::move(decoded).value(), {}};
    }

private:
    static ReadOutcome failed(QString text) { return {ReadOutcome::Status::failed, Value{}, std::move(text)}; }
};

} // namespace vantrel
