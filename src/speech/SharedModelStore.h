// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Log.h"
#include "core/Result.h"
#include "speech/ParakeetProvider.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

VANTREL_DECLARE_LOG_CATEGORY(lcSharedModelStore)

namespace vantrel {

class Settings;

/**
 * Where the speech models live and how they get there. One machine-wide folder serves every account
 * ("speechModels.sharedRoot", else /var/lib/vantrel/models); the application's per-user models folder is the
 * fallback. The speech model comes, in order, from a copy on disk, the download host's archive, then the
 * model hub. Keeps no state between calls: everything it knows is on disk.
 *
 * A copy is used only when its size and digest match the model's pinned ones (ModelCopyCheck); one in the
 * machine-wide folder also only when its folders and file are owned by root or this user and not writable by
 * group or others. A copy passed over for its size or digest is what a failed load names first.
 * Permissions are widened only on what this process has just put there, and links are never followed.
 */
class SharedModelStore {
public:
    using Progress = ParakeetProvider::ModelProgress;
    /// Prepares a model set in the given folder (machine-wide root or per-user folder).
    using PrepareModels = std::function<Result<void>(const QString& modelsFolder)>;

    static QString sharedModelsRoot(const Settings& settings);
    /// The application's per-user models folder.
    static QString perUserModelsRoot();

    /**
     * The machine-wide folder when it can serve the model folder `folderName`: the folder is safe
     * (ModelCopyCheck::isSafeSharedItem) and either already holds an item of that name or is writable; a
     * missing machine-wide folder is created with mode 0755 first. Never fails: none means per-user mode.
     */
    static std::optional<QString> ensureSharedModelsFolder(const Settings& settings, const QString& folderName);

    /**
     * Obtains the speech model (SpeechModelSpec); `done` runs once on `context`'s thread with the loaded model,
     * the error of the last step tried, or Error::cancelled(). `settings` must outlive the call.
     */
    static void loadParakeetModels(const Settings& settings, Progress progress, QObject* context,
                                   const CancelToken& token, ParakeetProvider::ModelDone done);
    /// loadParakeetModels bound to `settings`, for ParakeetProvider::create. `settings` must outlive it.
    static ParakeetProvider::ModelLoader parakeetModelLoader(const Settings& settings);

    /**
     * Prepares the diariser's models in the machine-wide folder "speaker-diarization" when it can serve,
     * else in the per-user folder; a folder the preparation newly made there is made readable by all.
     * Blocking; returns the preparation's error.
     */
    static Result<void> prepareDiarizerModels(const Settings& settings, const PrepareModels& prepareModels);

    /// Adds read (and, for folders, search) permission for group and others to `folder` and everything in
    /// it that this user owns; owner bits stay. Links are neither followed nor changed. Best effort.
    static void makeReadableByAllUsers(const QString& folder);
    /// The same for one item (not a link).
    static void addReadPermission(const QString& path);

    /// What the model preparation is doing, for the progress handler.
    enum class Phase { downloading, loading, other };
    /// Reports one step to `handler` (nothing without one): downloading gives `fraction` and
    /// "Downloading speech model… <percent>%"; the others no fraction and their step text.
    static void speechModelProgressText(Phase phase, double fraction, const Progress& handler);
};

} // namespace vantrel
