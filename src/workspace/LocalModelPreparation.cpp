// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/LocalModelPreparation.h"

#include "ondevice/LocalModelLoader.h"
#include "ondevice/R2ModelFetcher.h"
#include "session/SessionStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>

namespace vantrel {

// Handles the model download from the question put to the user, through the free-space figure it
// quotes, to the fetch itself. The session's prep state carries the outcome, and its llmPrep task
// carries cancellation: the fetch gets that task's token, and the progress and completion
// callbacks consult the same task. These callbacks hold the session weakly, since a download may
// outlast it.
QString localModelPreparingLabel() { return QStringLiteral("Preparing the on-device LLM for local Enhance\u2026"); }

// Returns nothing when the model is on disk, so a caller can go straight on without asking.
std::optional<QString> localModelDownloadQuestion(const LocalModelLoader& loader, const LocalModelSpec& spec,
                                                  qint64 freeBytes) {
    if (loader.isModelOnDisk(spec))
        return std::nullopt;
    const QString free = freeBytes < 0 ? QStringLiteral("free space unknown")
                                       : R2ModelFetcher::byteCountText(freeBytes) + QStringLiteral(" free there");
    // The size loses its tilde because the sentence already says "about": "~2 GB" reads "about 2
    // GB". One arg call fills all four places, so a percent sign in the folder's path is not taken
    // for a marker.
    return QStringLiteral("Local Enhance needs %1 on this computer. Download it now? It is about %2 and goes into "
                          "%3 (%4).")
        .arg(spec.label, QString(spec.downloadSize).remove(QLatin1Char('~')), loader.modelFolder(spec), free);
}

qint64 freeBytesFor(const QString& path) {
    QFileInfo existing(path);
    // Climbs one folder at a time: for /data/models/new with only /data present, it tries
    // /data/models and stops at /data. The root test and the comparison of a path with its own
    // parent keep the loop from running forever.
    while (!existing.exists() && !existing.isRoot() && existing.absoluteFilePath() != existing.absolutePath())
        existing = QFileInfo(existing.absolutePath());
    const QStorageInfo disk(existing.absoluteFilePath());
    // Counts the bytes this user may write, which can be fewer than the disk has free.
    return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
}

// Sets the preparing state before the fetch starts, because progress reports are applied only in
// that state. The completion finishes the task first, then sets the final state, and calls `done`
// last, so `done` sees the outcome.
void prepareLocalModel(SessionStore& session, LocalModelLoader& loader, const LocalModelSpec& spec,
                       std::function<void()> done) {
    if (loader.isModelOnDisk(spec)) {
        session.setLlmModelPrep(ModelPrepState::ready());
        if (done)
            done();
        return;
    }
    session.setLlmModelPrep(ModelPrepState::preparing(std::nullopt, localModelPreparingLabel()));
    // The banner's stop action cancels the session's task; a caller that started one keeps it.
    Task task = session.task(SessionStore::Workflow::llmPrep);
    if (!task.isRunning()) {
        task = Task::start();
        session.setTask(SessionStore::Workflow::llmPrep, task);
    }
    QPointer<SessionStore> target(&session);
    // Each report is applied in its own turn, and only while preparing: one queued just before the end
    // must not bring back a finished, failed or stopped preparation, nor touch the session after a quit
    // cancelled it.
    auto progress = [target, task](std::optional<double> fraction, const QString& label) {
        if (!target)
            return;
        // Posted rather than applied directly, so the state is tested again when the report's turn
        // comes; the session may have moved on by then.
        postTo(target, [target, task, fraction, label] {
            if (!task.isCancelled() && target->llmModelPrep().kind == ModelPrepState::Kind::preparing)
                target->setLlmModelPrep(ModelPrepState::preparing(fraction, label));
        });
    };
    // The hint and the id are taken before the fetch, so the completion needs neither the loader
    // nor the spec.
    loader.fetchModel(spec, std::move(progress), task.token(),
                      [target, task, id = spec.id, hint = loader.manualCopyHint(spec),
                       done = std::move(done)](Result<QString> fetched) {
                          task.finish();
                          if (target) {
                              // Cancellation is tested first and counts from either side: a fetch
                              // that succeeded after the task was cancelled still ends idle, not
                              // ready.
                              if (task.isCancelled() || (!fetched && fetched.error().isCancellation())) {
                                  target->setLlmModelPrep(
                                      ModelPrepState::idle()); // the files fetched so far stay on disk
                              } else if (!fetched) {
                                  const Error& error = fetched.error();
                                  target->setLlmModelPrep(
                                      ModelPrepState::failed(QStringLiteral("Couldn't download the on-device LLM: ") +
                                                             error.message + QLatin1Char(' ') + hint));
                                  // The technical detail goes only into the log; the failed state
                                  // shows the message and the manual-copy hint.
                                  target->logDebugEvent(QStringLiteral("Local LLM download failed: ") +
                                                        (error.detail.isEmpty() ? error.message
                                                                                : error.message + QStringLiteral(" (") +
                                                                                      error.detail + QLatin1Char(')')));
                              } else {
                                  target->setLlmModelPrep(ModelPrepState::ready());
                                  target->logDebugEvent(QStringLiteral("Local LLM model ready (%1)").arg(id));
                              }
                          }
                          // Runs after success, failure and cancellation alike, and also when the
                          // session is gone.
                          if (done)
                              done();
                      });
}

} // namespace vantrel
