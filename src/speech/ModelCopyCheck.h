// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/SpeechModelSpec.h"
#include "speech/VerifiedCopyMemory.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <memory>

namespace vantrel {

/**
 * Decides whether a speech-model copy on disk may be loaded: a regular file of the expected size whose SHA-256
 * equals the configured digest (a per-user copy without a configured digest is judged by its size alone). A
 * copy in the machine-wide folder must also be safe from other accounts: the folders and the file are real
 * (no links), owned by root or by us and not writable by group or others. The file is checked and hashed
 * through one open descriptor, and the outcome keeps it open: loading `loadPath` reads that same file,
 * whatever is put at its name meanwhile. A digest once found is remembered while the file is unchanged
 * (VerifiedCopyMemory), so a later start does not hash it again.
 */
class ModelCopyCheck {
public:
    enum class Verdict {
        missing,   ///< no model file: download one
        untrusted, ///< a file is there but must not be used (see `reason`)
        usable,
    };
    struct Outcome {
        Verdict verdict = Verdict::missing;
        QString reason; ///< technical, for the log
        /// Untrusted copies of the wrong size or digest: what is wrong with the copy, with its file, folder and
        /// the expected figures, for the clinician who put it there. Empty otherwise.
        QString problem;
        QString loadPath;                   ///< usable only: what the loader opens
        std::shared_ptr<QFile> checkedFile; ///< usable shared copies: the file that was hashed, open while held
    };

    /// Blocking: hashes the file unless `memory` remembers its digest. `cancelled` stops the hashing (verdict
    /// untrusted).
    static Outcome check(const QString& modelFolder, const SpeechModelSpec& spec, bool shared,
                         const std::atomic_bool* cancelled, const VerifiedCopyMemory& memory);

    /// A real folder (or file, when `folder` is false), owned by root or the effective user, and not
    /// writable by group or others. Links are never followed.
    static bool isSafeSharedItem(const QString& path, bool folder);
};

} // namespace vantrel
