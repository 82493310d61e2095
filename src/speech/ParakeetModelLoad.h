// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "ondevice/R2ModelFetcher.h"
#include "speech/ModelCopyCheck.h"
#include "speech/ParakeetProvider.h"
#include "speech/SpeechModelSpec.h"

#include <QPointer>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class Settings;

/**
 * One run of the speech-model store's decision flow: a copy on disk, else the download host's archive, else
 * the model hub. Lives on the GUI thread; blocking steps (hashing, loading) run on the thread pool. Keeps
 * itself alive through its pending callbacks and answers exactly once.
 */
class ParakeetModelLoad : public std::enable_shared_from_this<ParakeetModelLoad> {
public:
    static void start(const Settings& settings, ParakeetProvider::ModelProgress progress, QObject* context,
                      const CancelToken& token, ParakeetProvider::ModelDone done);
    ~ParakeetModelLoad();

private:
    using Loaded = Result<std::shared_ptr<const ParakeetModel>>;

    ParakeetModelLoad(const Settings& settings, ParakeetProvider::ModelProgress progress, QObject* context,
                      const CancelToken& token, ParakeetProvider::ModelDone done);

    void useFolders(const std::optional<QString>& sharedRoot);
    /// Checks the copy in the model folder on the thread pool.
    void inspectCopy(std::function<void(ModelCopyCheck::Outcome)> next);
    void checkCopy();
    void fetchArchive();
    void checkFetchedCopy();
    void downloadFromHub();
    /// What the run fails with when the hub, its last source, failed with `failure`.
    Error lastSourceFailed(Error failure) const;
    /// Loads the checked copy (the very file that was checked), or the model file by its path.
    void load(const ModelCopyCheck::Outcome& copy, std::function<void(Loaded)> next);
    /// Runs `work` on the thread pool and continues with `next`, unless the run was cancelled meanwhile.
    template <class R>
    void inBackground(std::function<R()> work, std::function<void(R)> next);
    void finish(Loaded result);

    SpeechModelSpec m_spec;
    R2ModelFetcher::ModelSource m_archive;
    ParakeetProvider::ModelProgress m_progress;
    QPointer<QObject> m_context;
    CancelToken m_token;
    ParakeetProvider::ModelDone m_done;
    QNetworkAccessManager* m_network; // deleted later, after the replies it made
    bool m_shared = false;
    QString m_modelFolder;
    QString m_unpackFolder;
    QString m_copyProblem; ///< the last copy on disk passed over for its size or digest (ModelCopyCheck::Outcome)
};

} // namespace vantrel
