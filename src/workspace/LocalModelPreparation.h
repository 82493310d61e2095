// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

class LocalModelLoader;
class SessionStore;
struct LocalModelSpec;

/**
 * Makes sure the local model's file is on this computer before the local back end needs it, and tells the
 * session how far it got (llmModelPrep): a complete folder is ready at once, without the network; otherwise
 * the model is fetched (preparing, with the fetch's fraction and text), then ready, failed with the reason,
 * or idle when the session's local-model preparation task was cancelled. The files only: the model is loaded
 * into memory at the first local enhance. GUI thread; `done` runs when it has ended.
 */
void prepareLocalModel(SessionStore& session, LocalModelLoader& loader, const LocalModelSpec& spec,
                       std::function<void()> done = {});

/// "Preparing the on-device LLM for local Enhance…": the state's label until the fetch reports.
QString localModelPreparingLabel();

/// What to ask before `spec` is downloaded into `folder`, which has `freeBytes` free (negative: unknown);
/// none when the model is on disk already and nothing needs downloading.
std::optional<QString> localModelDownloadQuestion(const LocalModelLoader& loader, const LocalModelSpec& spec,
                                                  qint64 freeBytes);

/// The bytes free on the disk that holds `path` or, while it does not exist yet, its nearest existing folder;
/// negative when that cannot be told.
qint64 freeBytesFor(const QString& path);

} // namespace vantrel
