// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/LocalModelLoader.h"

#include "core/Log.h"
#include "ondevice/HubModelDownload.h"
#include "ondevice/LocalRuntimeMemory.h"
#include "platform/KernelMemoryPressure.h"
#include "platform/LlamaModel.h"
#include "platform/MemoryPressureMonitor.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>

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
    const QString named = QDir(folder).filePath(QFileInfo(preferred).fileName());
    if (!preferred.isEmpty() && QFileInfo(named).isFile())
        return named;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.gguf")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : QDir(folder).filePath(files.front());
}

} // namespace

LocalModelLoader::LocalModelLoader(QString modelsDirectory, Options options, QObject* parent)
    : QObject(parent), m_modelsDirectory(std::move(modelsDirectory)), m_options(std::move(options)),
      m_network(new QNetworkAccessManager(this)) {}

LocalModelLoader::~LocalModelLoader() = default;

QString LocalModelLoader::modelFolder(const LocalModelSpec& spec) const {
    return QDir(m_modelsDirectory).filePath(spec.repoFolder);
}

bool LocalModelLoader::isModelFolderComplete(const QString& folder) {
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(entries.begin(), entries.end(), [](const QString& name) { return name.endsWith(QLatin1String(".gguf")); });
}

bool LocalModelLoader::isModelOnDisk(const LocalModelSpec& spec) const { return isModelFolderComplete(modelFolder(spec)); }

void LocalModelLoader::setUpRuntimeOnce(const LocalModelSpec& spec) {
    if (m_guard)
        return;
    std::unique_ptr<MemoryPressureSource> source =
        m_options.pressureSource ? m_options.pressureSource() : std::make_unique<KernelMemoryPressure>();
    m_guard = configureLocalRuntimeMemory(*this, spec.contextTokens, std::move(source), m_options.pressureIntervalMs);
}

void LocalModelLoader::load(const LocalModelSpec& spec, Progress progress, const CancelToken& token, LoadDone done) {
    setUpRuntimeOnce(spec);
    if (m_cached && m_cachedId == spec.id) {
        postTo(this, [model = m_cached, done = std::move(done)] { done(model); });
        return;
    }
    if (m_load && m_load->key() == spec.id) {
        m_load->join(this, std::move(progress), token, std::move(done));
        return;
    }
    // The held model goes before the next one loads, so two never sit in memory together.
    m_cached.reset();
    m_cachedId.clear();
    auto flight = std::make_shared<SharedFlight<Weights>>(spec.id);
    m_load = flight;
    flight->join(this, std::move(progress), token, std::move(done));

    const QString folder = modelFolder(spec);
    if (isModelFolderComplete(folder)) {
        qCInfo(lcLocalModelStore, "%s: loading cached local model at %s", qPrintable(spec.id), qPrintable(folder));
        return loadFile(flight, spec, folder);
    }
    fetchModel(spec, [flight](std::optional<double> fraction, const QString& text) { flight->report(fraction, text); },
               flight->token(), [this, flight, spec](Result<QString> fetched) {
                   if (!fetched)
                       return finishLoad(flight, spec, fetched.error());
                   loadFile(flight, spec, fetched.value());
               });
}

void LocalModelLoader::loadFile(const std::shared_ptr<SharedFlight<Weights>>& flight, const LocalModelSpec& spec,
                                const QString& folder) {
    const QString path = modelFile(folder, spec.hubFile.path);
    runToCompletion<Result<Weights>>(this, [path, token = flight->token()]() -> Result<Weights> {
        return LlamaModel::load(path, token.flag());
    }, [this, flight, spec](Result<Weights> loaded) { finishLoad(flight, spec, loaded); });
}

void LocalModelLoader::finishLoad(const std::shared_ptr<SharedFlight<Weights>>& flight, const LocalModelSpec& spec,
                                  const Result<Weights>& result) {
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
            m_lastLoadFailed = true;
            qCWarning(lcLocalModelStore, "%s: load failed (%s)", qPrintable(spec.id), logText(result.error()).constData());
        }
    }
    flight->finish(result);
}

void LocalModelLoader::fetchModel(const LocalModelSpec& spec, Progress progress, const CancelToken& token,
                                  FetchDone done) {
    if (m_fetch && m_fetch->key() == spec.id) {
        m_fetch->join(this, std::move(progress), token, std::move(done));
        return;
    }
    auto flight = std::make_shared<SharedFlight<QString>>(spec.id);
    m_fetch = flight;
    flight->join(this, std::move(progress), token, std::move(done));
    auto report = [flight](std::optional<double> fraction, const QString& text) { flight->report(fraction, text); };
    const QString folder = modelFolder(spec);

    if (spec.mirrorURL && spec.mirrorSHA256) {
        const R2ModelFetcher::ModelSource source{*spec.mirrorURL, *spec.mirrorSHA256, spec.repoFolder};
        R2ModelFetcher::Options options;
        options.inactivityTimeoutMs = m_options.inactivityTimeoutMs;
        R2ModelFetcher::fetchModel(m_network, source, m_modelsDirectory, report, spec.downloadNoun, this, flight->token(),
                                   [this, flight, spec, folder](Result<void> fetched) {
            if (!fetched) {
                qCCritical(lcLocalModelStore, "%s: mirror fetch failed (%s)", qPrintable(spec.id),
                           logText(fetched.error()).constData());
                return finishFetch(flight, fetched.error());
            }
            if (!isModelFolderComplete(folder))
                return finishFetch(flight, R2ModelFetcher::FetchError::missingAfterExtract().toError());
            qCInfo(lcLocalModelStore, "%s: fetched local model from the download host into %s", qPrintable(spec.id),
                   qPrintable(folder));
            finishFetch(flight, folder);
        }, options);
        return;
    }
    if (spec.hubFile.revision.isEmpty() || spec.hubFile.repository.isEmpty())
        return postTo(this, [this, flight] { finishFetch(flight, noDownloadSource()); });

    const QString noun = spec.downloadNoun;
    report(0.0, QStringLiteral("Downloading %1\u2026 0%").arg(noun));
    auto onBytes = [report, noun](qint64 received, qint64 total) {
        report(double(received) / double(total), R2ModelFetcher::downloadProgressText(noun, received, total));
    };
    auto verifying = [report] { report(std::nullopt, QStringLiteral("Verifying\u2026")); };
    HubModelDownload::fetch(m_network, spec.hubFile, folder, QFileInfo(spec.hubFile.path).fileName(), onBytes, verifying,
                            this, flight->token(), [this, flight, spec, folder](Result<QString> file) {
        if (!file) {
            qCCritical(lcLocalModelStore, "%s: hub download failed (%s)", qPrintable(spec.id), logText(file.error()).constData());
            return finishFetch(flight, file.error());
        }
        qCInfo(lcLocalModelStore, "%s: fetched local model from the model hub into %s", qPrintable(spec.id),
               qPrintable(folder));
        finishFetch(flight, folder);
    });
}

void LocalModelLoader::finishFetch(const std::shared_ptr<SharedFlight<QString>>& flight, const Result<QString>& result) {
    if (m_fetch == flight)
        m_fetch.reset();
    if (result)
        m_lastLoadFailed = false;
    flight->finish(result);
}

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
    const int freed = m_cached ? m_cached->freeIdleContexts() : 0;
    trimHeap();
    qCInfo(lcLocalRuntimeMemory, "freed %d idle context(s) and trimmed the heap", freed);
}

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
    QPointer<LocalModelLoader> self(this);
    weights.availability = [self, spec]() -> SystemLanguageModel::Availability {
        if (!self)
            return {SystemLanguageModel::UnavailableReason::notDownloaded};
        return self->systemModelAvailability(spec);
    };
    weights.acquire = [self, spec](QObject* context, const CancelToken& token, SystemLanguageModel::WeightsDone done) {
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
