// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/LocalModelLoader.h"

#include "core/BoundedNetwork.h"
#include "core/Log.h"
#include "ondevice/HubModelDownload.h"
#include "ondevice/LocalRuntimeMemory.h"
#include "platform/KernelMemoryPressure.h"
#include "platform/LlamaModel.h"
#include "platform/MemoryPressureMonitor.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

// Keeps at most one local model cached, loading it from disk or fetching it first. load() answers
// from the cache, joins a load of the same model already under way, or starts a new SharedFlight;
// a missing file goes through fetchModel(), which uses the mirror or the hub, and then loadFile()
// checks memory and reads the weights off the calling thread. finishLoad() and finishFetch()
// update the shared state before they answer the waiting callers. m_load and m_fetch name the
// current flights, and a flight that has been replaced no longer changes the cache.
VANTREL_LOG_CATEGORY(lcLocalModelStore, "LocalModelStore")

namespace vantrel {

namespace {

QByteArray logText(const Error& error) { return (error.detail.isEmpty() ? error.message : error.detail).toUtf8(); }

Error noDownloadSource() {
    return Error::failure(QStringLiteral("No download source is configured for the local model."),
                          QStringLiteral("no archive digest and no hub revision configured"));
}

// The configured hub file when the folder holds it, else the first GGUF file by name.
QString modelFile(const QString& folder, const QString& preferred) {
    // Only the last part of the configured path counts: "a/b/m.gguf" is looked for as "m.gguf",
    // the name fetchModel() stores it under.
    const QString named = QDir(folder).filePath(QFileInfo(preferred).fileName());
    if (!preferred.isEmpty() && QFileInfo(named).isFile())
        return named;
    // Sorted by name, so a folder with several files gives the same choice each time.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.gguf")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : QDir(folder).filePath(files.front());
}

// Decimal gigabytes with one digit: 4,683,000,000 bytes reads "4.7".
QString gigabytes(uint64_t bytes) { return QString::number(double(bytes) / 1e9, 'f', 1); }

// Pressure that is already high when a load starts never shows as a rise to the guard, so the figures are
// checked before the weights are read.
Result<void> checkMemory(const QString& path, int contextTokens,
                         const std::function<std::optional<quint64>()>& available) {
    // The option, when set, stands in for the kernel's figure. If no figure is to be had, the load
    // goes ahead unchecked.
    const std::optional<quint64> free = available ? available() : KernelMemoryPressure::availableBytes();
    if (!free)
        return {};
    // Weights and context cache must fit together: 4 GB and 1 GB against 4.5 GB free is refused,
    // against exactly 5 GB it passes.
    const Result<LlamaModel::MemoryNeed> need = LlamaModel::memoryNeed(path, contextTokens);
    // A file whose header cannot be read fails in the load, which says so.
    if (!need || need.value().weightBytes + need.value().cacheBytes <= *free)
        return {};
    return LocalModelLoader::notEnoughMemoryError(need.value().weightBytes, need.value().cacheBytes, *free);
}

} // namespace

// The total is added up in bytes and rounded by itself, so the figures shown may differ by a
// digit: 4.24 and 1.24 GB read "4.2" and "1.2", their sum "5.5". The detail keeps the exact bytes.
Error LocalModelLoader::notEnoughMemoryError(uint64_t weightBytes, uint64_t cacheBytes, quint64 availableBytes) {
    return Error::failure(
        QStringLiteral("The local model needs about %1 GB of memory (%2 GB for its weights, %3 GB for "
                       "its context), but only %4 GB is free. Close other applications and try again.")
            .arg(gigabytes(weightBytes + cacheBytes), gigabytes(weightBytes), gigabytes(cacheBytes),
                 gigabytes(availableBytes)),
        QStringLiteral("needs %1 + %2 bytes, %3 available").arg(weightBytes).arg(cacheBytes).arg(availableBytes));
}

LocalModelLoader::LocalModelLoader(QString modelsDirectory, Options options, QObject* parent)
    : QObject(parent), m_modelsDirectory(std::move(modelsDirectory)), m_options(std::move(options)),
      m_network(new BoundedNetwork(this)) {}

LocalModelLoader::~LocalModelLoader() = default;

QString LocalModelLoader::modelFolder(const LocalModelSpec& spec) const {
    return QDir(m_modelsDirectory).filePath(spec.repoFolder);
}

// One name ending in ".gguf" is enough; the content isn't read. A missing folder lists nothing and
// counts as incomplete, and so does one holding only a ".part-" file of a running hub download.
bool LocalModelLoader::isModelFolderComplete(const QString& folder) {
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(entries.begin(), entries.end(),
                       [](const QString& name) { return name.endsWith(QLatin1String(".gguf")); });
}

bool LocalModelLoader::isModelOnDisk(const LocalModelSpec& spec) const {
    return isModelFolderComplete(modelFolder(spec));
}

QString LocalModelLoader::manualCopyHint(const LocalModelSpec& spec) const {
    return spec.hubFile.manualCopyHint(QFileInfo(spec.hubFile.path).fileName(), modelFolder(spec));
}

// The guard doubles as the mark that set-up has run. It is configured with the context size of the
// first model loaded; later calls leave it as it is.
void LocalModelLoader::setUpRuntimeOnce(const LocalModelSpec& spec) {
    if (m_guard)
        return;
    std::unique_ptr<MemoryPressureSource> source =
        m_options.pressureSource ? m_options.pressureSource() : std::make_unique<KernelMemoryPressure>();
    m_guard = configureLocalRuntimeMemory(*this, spec.contextTokens, std::move(source), m_options.pressureIntervalMs);
}

void LocalModelLoader::load(const LocalModelSpec& spec, Progress progress, const CancelToken& token, LoadDone done) {
    setUpRuntimeOnce(spec);
    // The answer is posted, so `done` runs after load() has returned, and the captured pointer
    // keeps the model alive even if it is unloaded in between.
    if (m_cached && m_cachedId == spec.id) {
        postTo(this, [model = m_cached, done = std::move(done)] { done(model); });
        return;
    }
    // A second request for the same model shares the running load and gets its progress and
    // result, instead of reading the weights twice.
    if (m_load && m_load->key() == spec.id && !m_load->isWindingDown()) {
        m_load->join(this, std::move(progress), token, std::move(done));
        return;
    }
    if (m_load && m_load->key() == spec.id) {
        // The cancelled load still runs on the pool; starting another beside it would hold the weights twice.
        m_load->join(this, {}, token, [this, spec, progress, token, done](Result<Weights> ended) {
            // Starts over only if the old load ended as cancelled and this caller still wants the
            // model. If it succeeded after all, or failed for another reason, that result is
            // passed on. finishLoad() has cleared m_load by then, so the new call doesn't join the
            // same flight again.
            if (token.isCancelled() || ended || !ended.error().isCancellation())
                return done(ended);
            load(spec, progress, token, done);
        });
        return;
    }
    // The held model goes before the next one loads, so two never sit in memory together.
    m_cached.reset();
    m_cachedId.clear();
    auto flight = std::make_shared<SharedFlight<Weights>>(spec.id);
    // May take the place of a running load of another model. That one still answers its own
    // callers, but finishLoad() no longer caches its result.
    m_load = flight;
    flight->join(this, std::move(progress), token, std::move(done));

    const QString folder = modelFolder(spec);
    if (isModelFolderComplete(folder)) {
        qCInfo(lcLocalModelStore, "%s: loading cached local model at %s", qPrintable(spec.id), qPrintable(folder));
        return loadFile(flight, spec, folder);
    }
    // The fetch reports into the load's flight and obeys its token, so callers of load() see the
    // download's progress, and cancelling the load reaches the fetch.
    fetchModel(
        spec, [flight](std::optional<double> fraction, const QString& text) { flight->report(fraction, text); },
        flight->token(),
        [this, flight, spec](Result<QString> fetched) {
            // A failed download counts against the model, unlike a lack of memory.
            if (!fetched)
                return finishLoad(flight, spec, fetched.error(), true);
            loadFile(flight, spec, fetched.value());
        });
}

void LocalModelLoader::loadFile(const std::shared_ptr<SharedFlight<Weights>>& flight, const LocalModelSpec& spec,
                                const QString& folder) {
    // Chosen before the work is handed over, so the worker needs only values and doesn't touch
    // this object.
    const QString path = modelFile(folder, spec.hubFile.path);
    struct Loaded {
        Result<Weights> weights;
        bool refusedForMemory = false;
    };
    runToCompletion<Loaded>(
        this,
        [path, contextTokens = spec.contextTokens, available = m_options.availableMemory,
         token = flight->token()]() -> Loaded {
            // Checked on the worker right before the weights are read, when the figure is
            // freshest. The flag tells finishLoad() that memory was the reason.
            if (Result<void> room = checkMemory(path, contextTokens, available); !room)
                return {room.error(), true};
            return {LlamaModel::load(path, token.flag())};
        },
        [this, flight, spec](Loaded loaded) {
            // Memory may be free again at the next try: the file itself did not fail.
            finishLoad(flight, spec, loaded.weights, !loaded.refusedForMemory);
        });
}

// Settles a load in two steps: the loader's own state, then the waiting callers.
// `failureIsTheModels` decides whether systemModelAvailability() reports the model as failed
// afterwards.
void LocalModelLoader::finishLoad(const std::shared_ptr<SharedFlight<Weights>>& flight, const LocalModelSpec& spec,
                                  const Result<Weights>& result, bool failureIsTheModels) {
    // False when another load has started since; the newer one's state must then stay untouched.
    if (m_load == flight) {
        m_load.reset();
        if (result) {
            m_cached = result.value();
            m_cachedId = spec.id;
            m_lastLoadFailed = false;
            qCInfo(lcLocalRuntimeMemory, "%s: weights %.2f GB; key-value cache %.2f GiB per %d-token context",
                   qPrintable(spec.id), double(m_cached->weightBytes()) / 1e9,
                   double(m_cached->kvCacheBytes(spec.contextTokens)) / double(1ull << 30), spec.contextTokens);
        } else if (!result.error().isCancellation()) {
            // A refusal for memory clears the mark, since the file may load next time. A
            // cancellation doesn't come here and leaves the mark as it was.
            m_lastLoadFailed = failureIsTheModels;
            qCWarning(lcLocalModelStore, "%s: load failed (%s)", qPrintable(spec.id),
                      logText(result.error()).constData());
        }
    }
    // Last, so that a callback calling load() again finds the model cached or the way clear for a
    // new attempt.
    flight->finish(result);
}

// Works as load() does, with a flight of its own: join a live fetch of the same model, wait out a
// cancelled one, else start anew. The result is the model folder, not the file, and modelFile()
// picks the file later.
void LocalModelLoader::fetchModel(const LocalModelSpec& spec, Progress progress, const CancelToken& token,
                                  FetchDone done) {
    if (m_fetch && m_fetch->key() == spec.id && !m_fetch->isWindingDown()) {
        m_fetch->join(this, std::move(progress), token, std::move(done));
        return;
    }
    if (m_fetch && m_fetch->key() == spec.id) {
        // The cancelled download is still cleaning up its files in the model's folder.
        m_fetch->join(this, {}, token, [this, spec, progress, token, done](Result<QString> ended) {
            // As in load(): try again only after a cancellation that wasn't this caller's.
            if (token.isCancelled() || ended || !ended.error().isCancellation())
                return done(ended);
            fetchModel(spec, progress, token, done);
        });
        return;
    }
    auto flight = std::make_shared<SharedFlight<QString>>(spec.id);
    m_fetch = flight;
    flight->join(this, std::move(progress), token, std::move(done));
    auto report = [flight](std::optional<double> fraction, const QString& text) { flight->report(fraction, text); };
    const QString folder = modelFolder(spec);

    // The mirror needs both its address and its digest; with either missing, the hub is used.
    if (spec.mirrorURL && spec.mirrorSHA256) {
        const R2ModelFetcher::ModelSource source{*spec.mirrorURL, *spec.mirrorSHA256, spec.repoFolder};
        R2ModelFetcher::Options options;
        options.inactivityTimeoutMs = m_options.inactivityTimeoutMs;
        R2ModelFetcher::fetchModel(
            m_network, source, m_modelsDirectory, report, spec.downloadNoun, this, flight->token(),
            [this, flight, spec, folder](Result<void> fetched) {
                if (!fetched) {
                    qCCritical(lcLocalModelStore, "%s: mirror fetch failed (%s)", qPrintable(spec.id),
                               logText(fetched.error()).constData());
                    return finishFetch(flight, fetched.error());
                }
                // An archive can arrive and unpack well and still hold no model file, which load()
                // would only meet later.
                if (!isModelFolderComplete(folder))
                    return finishFetch(flight, R2ModelFetcher::FetchError::missingAfterExtract().toError());
                qCInfo(lcLocalModelStore, "%s: fetched local model from the download host into %s", qPrintable(spec.id),
                       qPrintable(folder));
                finishFetch(flight, folder);
            },
            options);
        return;
    }
    // The caller has already joined the flight, so the error goes through finishFetch(), which
    // also clears m_fetch for the next try.
    if (spec.hubFile.revision.isEmpty() || spec.hubFile.repository.isEmpty())
        return postTo(this, [this, flight] { finishFetch(flight, noDownloadSource()); });

    const QString noun = spec.downloadNoun;
    // Shown at once, because a HEAD request may come before the first bytes.
    report(0.0, QStringLiteral("Downloading %1\u2026 0%").arg(noun));
    auto onBytes = [report, noun](qint64 received, qint64 total) {
        report(R2ModelFetcher::downloadFraction(received, total),
               R2ModelFetcher::downloadProgressText(noun, received, total));
    };
    // Hashing reports no fraction, so the progress turns indefinite.
    auto verifying = [report] { report(std::nullopt, QStringLiteral("Verifying\u2026")); };
    HubModelDownload::fetch(m_network, spec.hubFile, folder, QFileInfo(spec.hubFile.path).fileName(), onBytes,
                            verifying, this, flight->token(), [this, flight, spec, folder](Result<QString> file) {
                                if (!file) {
                                    qCCritical(lcLocalModelStore, "%s: hub download failed (%s)", qPrintable(spec.id),
                                               logText(file.error()).constData());
                                    return finishFetch(flight, file.error());
                                }
                                qCInfo(lcLocalModelStore, "%s: fetched local model from the model hub into %s",
                                       qPrintable(spec.id), qPrintable(folder));
                                finishFetch(flight, folder);
                            });
}

void LocalModelLoader::finishFetch(const std::shared_ptr<SharedFlight<QString>>& flight,
                                   const Result<QString>& result) {
    // Cleared before the flight answers, so a callback that fetches again starts a new flight; a
    // newer fetch is left alone.
    if (m_fetch == flight)
        m_fetch.reset();
    // Newly fetched files haven't failed yet, so an earlier failure no longer counts.
    if (result)
        m_lastLoadFailed = false;
    flight->finish(result);
}

// Drops only the loader's own hold on a cached model. A load still under way goes on and fills the
// cache when it ends.
void LocalModelLoader::unload() {
    if (!m_cached)
        return;
    // The weights and their idle contexts go with the last holder; the heap they freed goes back at once.
    m_cached.reset();
    m_cachedId.clear();
    trimHeap();
    qCInfo(lcLocalRuntimeMemory, "on-device LLM unloaded");
}

void LocalModelLoader::releaseIdleMemory() {
    // The weights stay loaded; only contexts not in use are given up. With no model held, the heap
    // is still trimmed.
    const int freed = m_cached ? m_cached->freeIdleContexts() : 0;
    trimHeap();
    qCInfo(lcLocalRuntimeMemory, "freed %d idle context(s) and trimmed the heap", freed);
}

// The order matters: a running fetch is reported even if the folder already holds a model file,
// and a past failure counts only while there is a file to load.
SystemLanguageModel::Availability LocalModelLoader::systemModelAvailability(const LocalModelSpec& spec) const {
    using Reason = SystemLanguageModel::UnavailableReason;
    if (m_fetch && m_fetch->key() == spec.id)
        return {Reason::downloading};
    if (!isModelOnDisk(spec))
        return {Reason::notDownloaded};
    if (m_lastLoadFailed)
        return {Reason::failedToLoad};
    return {};
}

SystemLanguageModel::Weights LocalModelLoader::systemModelWeights(const LocalModelSpec& spec) {
    SystemLanguageModel::Weights weights;
    // The two functions may outlive the loader, so they hold a guarded pointer and answer "not
    // downloaded" or an error once it is gone.
    QPointer<LocalModelLoader> self(this);
    weights.availability = [self, spec]() -> SystemLanguageModel::Availability {
        if (!self)
            return {SystemLanguageModel::UnavailableReason::notDownloaded};
        return self->systemModelAvailability(spec);
    };
    weights.acquire = [self, spec](QObject* context, const CancelToken& token, SystemLanguageModel::WeightsDone done) {
        // Using the system model mustn't start a download: load() would fetch a missing file, so
        // the request is turned down first.
        if (!self || !self->isModelOnDisk(spec)) {
            postTo(context, [done = std::move(done)] {
                done(Error::failure(QStringLiteral("The local model is not on this computer.")));
            });
            return;
        }
        self->load(spec, {}, token, std::move(done));
    };
    return weights;
}

} // namespace vantrel
