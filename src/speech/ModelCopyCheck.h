// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/SpeechModelSpec.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <memory>

namespace vantrel {

/**
 * Decides whether a speech-model copy on disk may be loaded. A copy in the per-user folder needs only to be
 * complete (a regular file of the expected size). A copy in the machine-wide folder must also be safe from
 * other accounts: the folders and the file are real (no links), owned by root or by us and not writable by
 * group or others, and the file's SHA-256 equals the configured digest. The shared file is checked and
 * hashed through one open descriptor, and the outcome keeps it open: loading `loadPath` reads that same
 * file, whatever is put at its name meanwhile.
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
        QString reason;                     ///< technical, for the log
        QString loadPath;                   ///< usable only: what the loader opens
        std::shared_ptr<QFile> checkedFile; ///< usable shared copies: the file that was hashed, open while held
    };

    /// Blocking: hashes the file of a shared copy. `cancelled` stops the hashing (verdict untrusted).
    static Outcome check(const QString& modelFolder, const SpeechModelSpec& spec, bool shared,
                         const std::atomic_bool* cancelled);

    /// A real folder (or file, when `folder` is false), owned by root or the effective user, and not
    /// writable by group or others. Links are never followed.
    static bool isSafeSharedItem(const QString& path, bool folder);
};

} // namespace vantrel
