// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vantrel {

/**
 * Remembers that one model file had a given SHA-256, for as long as the file stays the same: the same device,
 * inode, size and modification time (to the nanosecond). Hashing a model of hundreds of MB takes seconds, so
 * a start that finds the copy it checked before loads it without hashing it again; a file rewritten or
 * replaced is hashed anew. The memory is one small file of this user's own; losing it only costs a hash.
 */
class VerifiedCopyMemory {
public:
    /// What tells one version of a file from another without reading it.
    struct Identity {
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;

        /// The identity of the open file `descriptor`; none when it cannot be read.
        static std::optional<Identity> of(int descriptor);
        bool operator==(const Identity&) const = default;
    };

    explicit VerifiedCopyMemory(QString memoryFile) : m_memoryFile(std::move(memoryFile)) {}

    /// Whether the file at `path` with `identity` was last found to have the digest `sha256`.
    bool remembers(const QString& path, const Identity& identity, const QString& sha256) const;
    /// Notes that the file at `path` with `identity` has the digest `sha256`. Best effort.
    void remember(const QString& path, const Identity& identity, const QString& sha256) const;

private:
    QString m_memoryFile;
};

} // namespace vantrel
