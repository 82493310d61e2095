// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class Settings;

/**
 * Downloads a model packed as a zip archive from the download host, proves it by its SHA-256 digest, unpacks
 * it and puts the one folder it holds into a destination folder, replacing an older copy only once the new
 * one is complete. Serves the local language model and the speech model.
 */
class R2ModelFetcher {
public:
    /// Where one archive comes from.
    struct ModelSource {
        QUrl url;
        QString sha256;     ///< expected digest, 64 lower-case hexadecimal digits
        QString repoFolder; ///< the folder the archive holds at its top level

        /// The download host's archive of a model folder: <origin>/models/<folder>/v1/<folder>.zip.
        static ModelSource onDownloadHost(const QString& origin, const QString& folder, const QString& sha256);
        /// The archive of the speech model's folder, from the download host and digest settings; its digest
        /// is empty when none is configured.
        static ModelSource speechModel(const Settings& settings, const QString& folder);
    };

    /// The fetcher's own failures. As Error: message = description(), detail = debugText().
    class FetchError {
    public:
        enum class Code { httpStatus, extractionFailed, checksumMismatch, missingAfterExtract };

        static FetchError httpStatus(int status) { return {Code::httpStatus, status, {}}; }
        static FetchError extractionFailed(QString detail) { return {Code::extractionFailed, 0, std::move(detail)}; }
        static FetchError checksumMismatch() { return {Code::checksumMismatch, 0, {}}; }
        static FetchError missingAfterExtract() { return {Code::missingAfterExtract, 0, {}}; }

        Code code() const { return m_code; }
        /// The sentence for people.
        QString description() const;
        /// The case as text, with its payload: "httpStatus(404)", "checksumMismatch", …
        QString debugText() const;
        Error toError() const { return Error::failure(description(), debugText()); }

    private:
        FetchError(Code code, int status, QString detail)
            : m_code(code), m_status(status), m_detail(std::move(detail)) {}
        Code m_code;
        int m_status;
        QString m_detail;
    };

    /// An optional fraction (0…1; none while verifying or unpacking) and a status text.
    using Progress = std::function<void(std::optional<double> fraction, const QString& text)>;

    struct Options {
        int inactivityTimeoutMs = 60'000;
        int64_t maxUnpackedBytes = int64_t(16) << 30;
        /// No digest is pinned with a size: the download stops past this (or past a smaller declared length).
        int64_t maxArchiveBytes = int64_t(16) << 30;
    };

    /**
     * Fetches `source` into `destination`/`repoFolder`. `name` is the noun of the progress texts ("speech
     * model"). `done` runs on `context`'s thread: success once the folder is in place; otherwise a FetchError,
     * a file-system or network failure, or Error::cancelled() (the destination is then as it was).
     * A fetch into a destination another fetch (of this process or another) is filling waits for it, reporting
     * so, and then fetches.
     */
    static void fetchModel(QNetworkAccessManager* network, const ModelSource& source, const QString& destination,
                           Progress progress, const QString& name, QObject* context, const CancelToken& token,
                           std::function<void(Result<void>)> done, Options options);
    static void fetchModel(QNetworkAccessManager* network, const ModelSource& source, const QString& destination,
                           Progress progress, const QString& name, QObject* context, const CancelToken& token,
                           std::function<void(Result<void>)> done) {
        fetchModel(network, source, destination, std::move(progress), name, context, token, std::move(done), Options());
    }

    /// "Downloading <name>… <percent>% of <size>", the percentage rounded half away from zero; without an
    /// expected size (0 or less), "Downloading <name>… <received size>".
    static QString downloadProgressText(const QString& name, qint64 received, qint64 expected);
    /// The share received, none without an expected size.
    static std::optional<double> downloadFraction(qint64 received, qint64 expected);
    /// A byte count in megabytes or gigabytes (decimal units): "2.26 GB", "450.3 MB".
    static QString byteCountText(qint64 bytes);
};

} // namespace vantrel
