// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "ondevice/LocalModelSpec.h"
#include "ondevice/R2ModelFetcher.h"
#include "ondevice/SharedFlight.h"
#include "platform/MemoryPressureSource.h"
#include "platform/SystemLanguageModel.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class LlamaModel;
class MemoryPressureMonitor;

/**
 * The one owner of the loaded local language model, shared by every on-device use of it (the local and the
 * system-model back ends, the utility tasks, the workspace's preparation). A model is found or fetched in
 * this order: a complete folder under the models folder; else the download host's archive when its digest
 * is configured (a failure there is final: the hub is not tried instead); else the model hub's pinned file,
 * checked by its digest. At most one model is held; a load of the held model returns it at once, and
 * callers arriving while a load or fetch of the same model is in flight share it. A failed load caches
 * nothing. The first load also sets up the runtime's memory guard (configureLocalRuntimeMemory).
 *
 * GUI thread: every answer and progress report comes on it. Loading runs on the thread pool.
 */
class LocalModelLoader : public QObject {
    Q_OBJECT

public:
    using Weights = std::shared_ptr<const LlamaModel>;
    using Progress = R2ModelFetcher::Progress;
    using LoadDone = std::function<void(Result<Weights>)>;
    using FetchDone = std::function<void(Result<QString>)>;

    struct Options {
        /// The guard's source of memory pressure; the kernel's when empty.
        std::function<std::unique_ptr<MemoryPressureSource>()> pressureSource;
        /// How often the guard reads it.
        int pressureIntervalMs = 1000;
        int inactivityTimeoutMs = 60'000;
        /// The memory the system can still give, in bytes (none: unknown); the kernel's figure when empty.
        std::function<std::optional<quint64>()> availableMemory;
    };

    LocalModelLoader(QString modelsDirectory, Options options, QObject* parent = nullptr);
    explicit LocalModelLoader(QString modelsDirectory, QObject* parent = nullptr)
        : LocalModelLoader(std::move(modelsDirectory), Options(), parent) {}
    ~LocalModelLoader() override;

    /// The loaded model of `spec`, fetched first when it is not on disk. Progress only while fetching. A
    /// model whose weights and context would not fit in the memory that is free is not loaded
    /// (notEnoughMemoryError): the system would start swapping or end the application.
    void load(const LocalModelSpec& spec, Progress progress, const CancelToken& token, LoadDone done);
    /// Fetches `spec` into its folder (always downloads; callers check the folder first): the download
    /// host's archive, else the hub file; with neither configured, "No download source is configured for
    /// the local model.". Answers with the model folder.
    void fetchModel(const LocalModelSpec& spec, Progress progress, const CancelToken& token, FetchDone done);
    /// Drops the held model (holders of it keep theirs); logs only when one was held.
    void unload();
    /// Frees the held model's idle contexts and gives freed heap back to the system.
    void releaseIdleMemory();
    bool isLoaded() const { return bool(m_cached); }

    QString modelFolder(const LocalModelSpec& spec) const;
    bool isModelOnDisk(const LocalModelSpec& spec) const;
    /// For a failed download: where the model file comes from and where a copy made by hand goes.
    QString manualCopyHint(const LocalModelSpec& spec) const;
    /// True when `folder` holds a file ending in ".gguf" at its top level.
    static bool isModelFolderComplete(const QString& folder);

    /// The system model's view of `spec`: available when it is complete on disk and did not fail to load.
    SystemLanguageModel::Availability systemModelAvailability(const LocalModelSpec& spec) const;
    /// The system model's weights: `spec`'s model, loaded from disk when needed, never downloaded.
    SystemLanguageModel::Weights systemModelWeights(const LocalModelSpec& spec);

    static Error notEnoughMemoryError(uint64_t weightBytes, uint64_t cacheBytes, quint64 availableBytes);

private:
    void setUpRuntimeOnce(const LocalModelSpec& spec);
    void loadFile(const std::shared_ptr<SharedFlight<Weights>>& flight, const LocalModelSpec& spec,
                  const QString& folder);
    void finishLoad(const std::shared_ptr<SharedFlight<Weights>>& flight, const LocalModelSpec& spec,
                    const Result<Weights>& result, bool failureIsTheModels);
    void finishFetch(const std::shared_ptr<SharedFlight<QString>>& flight, const Result<QString>& result);

    QString m_modelsDirectory;
    Options m_options;
    QNetworkAccessManager* m_network;
    std::unique_ptr<MemoryPressureMonitor> m_guard;
    Weights m_cached;
    QString m_cachedId;
    bool m_lastLoadFailed = false;
    std::shared_ptr<SharedFlight<Weights>> m_load;
    std::shared_ptr<SharedFlight<QString>> m_fetch;
};

} // namespace vantrel
