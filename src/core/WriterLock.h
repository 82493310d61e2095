// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/**
 * The one writer of a file across processes: an exclusive advisory lock (flock) on a lock file beside it,
 * "<file>.lock", created readable by its owner only. Only a regular file of the user's own serves: a link, pipe
 * or folder in its place, or another user's file, is refused rather than locked. The lock belongs to this
 * object's open file, so another process, or another WriterLock in this one, cannot take it meanwhile; it goes
 * when the object does or releases it, or with the process however it ends, and never passes to a program the
 * process starts. tryTake() never waits; take() waits for the holder. Not copyable; any one thread at a time.
 */
class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    /// The lock file of `path`.
    static QString lockPath(const QString& path);

    /// Why the lock was not taken.
    struct Refusal {
        bool heldElsewhere = false; ///< else the lock file could not be opened
        QString reason;             ///< the system's words
    };
    /// Takes the lock of `path` when it is free; a lock already held is kept. None once it is held.
    std::optional<Refusal> tryTake(const QString& path);
    /// The same, waiting while another holds it: for a lock held only for a short write.
    std::optional<Refusal> take(const QString& path);
    /// Gives the lock up; nothing when it is not held.
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    std::optional<Refusal> lock(const QString& path, bool wait);

    int m_fd = -1;
};

} // namespace vantrel
