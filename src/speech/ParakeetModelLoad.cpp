// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/ParakeetModelLoad.h"

#include "core/BoundedNetwork.h"
#include "ondevice/HubModelDownload.h"
#include "speech/SharedModelStore.h"

#include <QDir>
#include <QFileInfo>

namespace vantrel {

namespace {

// The error as text for the log: the technical detail when there is one.
QByteArray logText(const Error& error) { return (error.detail.isEmpty() ? error.message : error.detail).toUtf8(); }

} // namespace

// Drives the whole run: checkCopy() loads a usable copy on disk, otherwise fetchArchive() tries
// the archive, and downloadFromHub() is the last source. Each step starts the next from its
// callback, and the callbacks hold a shared pointer to the run, so no caller has to keep it. The
// folders must be set before checkCopy(), because the later steps read m_modelFolder and m_shared.
void ParakeetModelLoad::start(const Settings& settings, ParakeetProvider::ModelProgress progress, QObject* context,
                              const CancelToken& token, ParakeetProvider::ModelDone done) {
    // The constructor is private, so std::make_shared cannot reach it. An owning shared_ptr has to
    // exist before the first step, which calls shared_from_this().
    std::shared_ptr<ParakeetModelLoad> run(
        new ParakeetModelLoad(settings, std::move(progress), context, token, std::move(done)));
    // A machine-wide copy is only ever trusted by its digest: without a configured one it cannot be proven.
    if (run->m_spec.fileSha256.isEmpty()) {
        qCInfo(lcSharedModelStore, "Parakeet: no model digest configured; using the per-user folder");
        run->useFolders(std::nullopt);
    } else {
        // Gives std::nullopt when the shared root cannot be used, which useFolders() turns into
        // the per-user folder.
        run->useFolders(SharedModelStore::ensureSharedModelsFolder(settings, run->m_spec.folderName));
    }
    run->checkCopy();
}

// m_archive is built from m_spec.folderName, so m_spec must stay declared before it: members are
// initialised in the order of the class, not of this list.
ParakeetModelLoad::ParakeetModelLoad(const Settings& settings, ParakeetProvider::ModelProgress progress,
                                     QObject* context, const CancelToken& token, ParakeetProvider::ModelDone done)
    : m_spec(SpeechModelSpec::fromSettings(settings)),
      m_archive(R2ModelFetcher::ModelSource::speechModel(settings, m_spec.folderName)), m_progress(std::move(progress)),
      m_context(context), m_token(token), m_done(std::move(done)), m_network(new BoundedNetwork) {}

// The run may be released from inside a callback of one of the manager's replies, so the deletion
// is left to the event loop.
ParakeetModelLoad::~ParakeetModelLoad() { m_network->deleteLater(); }

// Sets the three folder fields together so that they agree. With a shared root of /srv/models and
// a folder name of parakeet, the archive is unpacked in /srv/models and the model is expected in
// /srv/models/parakeet; without a shared root the same layout lies under the per-user root.
void ParakeetModelLoad::useFolders(const std::optional<QString>& sharedRoot) {
    m_shared = sharedRoot.has_value();
    m_unpackFolder = sharedRoot.value_or(SharedModelStore::perUserModelsRoot());
    m_modelFolder = QDir(m_unpackFolder).filePath(m_spec.folderName);
}

// Each location has its own digest memory: for a folder name of parakeet,
// .verified-shared-parakeet.json or .verified-parakeet.json, so the two copies do not overwrite
// each other's record.
void ParakeetModelLoad::inspectCopy(std::function<void(ModelCopyCheck::Outcome)> next) {
    // The job gets copies of the fields, as it runs on another thread while the run itself stays
    // on the GUI thread.
    inBackground<ModelCopyCheck::Outcome>(
        [folder = m_modelFolder, spec = m_spec, shared = m_shared, token = m_token] {
            // Kept among the user's own files, also for a copy in the machine-wide folder.
            const VerifiedCopyMemory memory(
                QDir(SharedModelStore::perUserModelsRoot())
                    .filePath(QStringLiteral(".verified-%1%2.json")
                                  .arg(shared ? QStringLiteral("shared-") : QString(), spec.folderName)));
            // The flag can end the hashing early. The untrusted verdict this gives is not acted
            // on, because inBackground() sees the cancelled token first.
            return ModelCopyCheck::check(folder, spec, shared, token.flag(), memory);
        },
        std::move(next));
}

// Looks in at most two folders. An untrusted shared copy switches the run to the per-user folder
// and checks again; m_shared is false by then, so this cannot loop. A missing shared copy goes on
// to the archive with the shared folder still as the target.
void ParakeetModelLoad::checkCopy() {
    inspectCopy([self = shared_from_this()](ModelCopyCheck::Outcome copy) {
        switch (copy.verdict) {
        case ModelCopyCheck::Verdict::usable:
            qCInfo(lcSharedModelStore, "Parakeet: loading cached model at %s", qPrintable(self->m_modelFolder));
            // The result is final here, even a failed load: a copy that passed the check is not
            // replaced by a download.
            return self->load(copy, [self](Loaded model) { self->finish(std::move(model)); });
        case ModelCopyCheck::Verdict::untrusted:
            qCWarning(lcSharedModelStore, "Parakeet: not using the copy at %s (%s)", qPrintable(self->m_modelFolder),
                      qPrintable(copy.reason));
            // Kept for lastSourceFailed(). A second copy without a problem text leaves the first
            // one's text in place.
            if (!copy.problem.isEmpty())
                self->m_copyProblem = copy.problem;
            if (self->m_shared) {
                // From here on the downloads go to the per-user folder too, and the shared copy
                // stays as it is.
                self->useFolders(std::nullopt);
                return self->checkCopy();
            }
            break;
        case ModelCopyCheck::Verdict::missing:
            break;
        }
        self->fetchArchive();
    });
}

void ParakeetModelLoad::fetchArchive() {
    // An archive can only be trusted by its digest: without one configured it is not fetched at all.
    if (m_archive.sha256.isEmpty()) {
        qCInfo(lcSharedModelStore, "Parakeet: no archive digest configured; skipping the download host");
        return downloadFromHub();
    }
    auto self = shared_from_this();
    R2ModelFetcher::fetchModel(m_network, m_archive, m_unpackFolder, m_progress, QStringLiteral("speech model"),
                               m_context.data(), m_token, [self](Result<void> fetched) {
                                   // Asked before the failure test, so that a cancelled fetch ends
                                   // the run instead of passing for a failed one and starting the
                                   // hub download.
                                   if (self->m_token.isCancelled())
                                       return self->finish(Error::cancelled());
                                   if (!fetched) {
                                       qCCritical(lcSharedModelStore,
                                                  "Parakeet: R2 fetch failed (%s); falling back to HuggingFace",
                                                  logText(fetched.error()).constData());
                                       return self->downloadFromHub();
                                   }
                                   // The fetcher put a new folder in place: everything in it is this process's own.
                                   if (self->m_shared)
                                       SharedModelStore::makeReadableByAllUsers(self->m_modelFolder);
                                   // A successful fetch is not enough to load the model: the file
                                   // has to pass the same check as a copy found on disk.
                                   self->checkFetchedCopy();
                               });
}

// Unlike in checkCopy(), neither a rejected copy nor a failed load ends the run: both go on to the
// hub.
void ParakeetModelLoad::checkFetchedCopy() {
    inspectCopy([self = shared_from_this()](ModelCopyCheck::Outcome copy) {
        if (copy.verdict != ModelCopyCheck::Verdict::usable) {
            qCCritical(lcSharedModelStore, "Parakeet: R2 fetch produced no valid model; falling back to HuggingFace");
            return self->downloadFromHub();
        }
        qCInfo(lcSharedModelStore, "Parakeet: loading R2-fetched model at %s", qPrintable(self->m_modelFolder));
        self->load(copy, [self](Loaded model) {
            if (model)
                return self->finish(std::move(model));
            qCCritical(lcSharedModelStore, "Parakeet: R2 fetch failed (%s); falling back to HuggingFace",
                       logText(model.error()).constData());
            self->downloadFromHub();
        });
    });
}

void ParakeetModelLoad::downloadFromHub() {
    auto self = shared_from_this();
    qCInfo(lcSharedModelStore, "Parakeet: downloading from HuggingFace into %s", qPrintable(m_modelFolder));
    if (m_progress)
        m_progress(std::nullopt, QStringLiteral("Downloading speech model\u2026"));
    // Noted before the download, which may create the folder. Afterwards nothing would tell
    // whether other files in it were there before.
    const bool folderExisted = QFileInfo::exists(m_modelFolder);
    auto onBytes = [self](qint64 received, qint64 total) {
        if (total <= 0)
            return; // its text is a percentage
        SharedModelStore::speechModelProgressText(SharedModelStore::Phase::downloading,
                                                  double(received) / double(total), self->m_progress);
    };
    // This phase shows no fraction, so the 0 passed here is ignored.
    auto verifying = [self] {
        SharedModelStore::speechModelProgressText(SharedModelStore::Phase::other, 0, self->m_progress);
    };
    HubModelDownload::fetch(m_network, m_spec.hubFile(), m_modelFolder, m_spec.fileName, onBytes, verifying,
                            m_context.data(), m_token, [self, folderExisted](Result<QString> file) {
                                if (!file)
                                    return self->finish(self->lastSourceFailed(file.error()));
                                // An empty outcome has no loadPath, so load() takes the model file
                                // by its path in m_modelFolder and holds no open file.
                                self->load({}, [self, folderExisted, path = file.value()](Loaded model) {
                                    if (model && self->m_shared) {
                                        // Only what this download made: the file, or the folder it created with it.
                                        if (folderExisted)
                                            SharedModelStore::addReadPermission(path);
                                        else
                                            SharedModelStore::makeReadableByAllUsers(self->m_modelFolder);
                                    }
                                    self->finish(std::move(model));
                                });
                            });
}

// Extends the message and leaves the rest of the error alone. A cancellation goes back unchanged,
// so that it is still recognised as one. With a copy problem on record, that text comes first and
// the hub's message last, and the hint about copying the model by hand is left out.
Error ParakeetModelLoad::lastSourceFailed(Error failure) const {
    if (failure.isCancellation())
        return failure;
    // A copy the clinician put in place and that was passed over is why there is no model, whatever the network.
    if (!m_copyProblem.isEmpty()) {
        failure.message =
            m_copyProblem + QStringLiteral(" Downloading the model instead failed too: ") + failure.message;
        return failure;
    }
    // Say how the clinician can put the model in place instead.
    failure.message += QLatin1Char(' ') + m_spec.manualCopyHint(m_modelFolder);
    return failure;
}

void ParakeetModelLoad::load(const ModelCopyCheck::Outcome& copy, std::function<void(Loaded)> next) {
    SharedModelStore::speechModelProgressText(SharedModelStore::Phase::loading, 0, m_progress);
    const QString path = copy.loadPath.isEmpty() ? QDir(m_modelFolder).filePath(m_spec.fileName) : copy.loadPath;
    // The checked file stays open until the load has read it.
    inBackground<Loaded>([path, held = copy.checkedFile] { return ParakeetModel::load(path); }, std::move(next));
}

// The background steps all continue through here, so `next` can rely on the token not having been
// cancelled when the result arrived. The captured `self` keeps the run alive while the work is on
// the pool.
template <class R>
void ParakeetModelLoad::inBackground(std::function<R()> work, std::function<void(R)> next) {
    // The step always answers, so that a cancelled run still reports its cancellation.
    runToCompletion<R>(m_context.data(), std::move(work),
                       [self = shared_from_this(), next = std::move(next)](R result) {
                           if (self->m_token.isCancelled())
                               return self->finish(Error::cancelled());
                           next(std::move(result));
                       });
}

// m_done is emptied before it is called, so a second finish() does nothing, even one made from
// within the callback.
void ParakeetModelLoad::finish(Loaded result) {
    if (m_done)
        std::exchange(m_done, {})(std::move(result));
}

} // namespace vantrel
