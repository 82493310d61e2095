// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/FileBytes.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace vantrel::test {

/**
 * A settings file on a small disk of its own (SmallDisk, so root only) that refuses writes the way a full or,
 * with `readOnly`, a read-only disk does, and then takes them again. Make it before the settings and stores
 * that write the file, so they end first.
 */
class RefusingSettingsDisk {
public:
    explicit RefusingSettingsDisk(bool readOnly) : m_readOnly(readOnly) {}

    /// False when this process may not mount a disk (not root).
    [[nodiscard]] bool mount() { return m_disk.mount(); }

    QString file() const { return QDir(m_folder.path()).filePath(QStringLiteral("settings.conf")); }
    QByteArray onDisk() const { return readBytes(file()); }

    void refuseWrites() const { m_readOnly ? m_disk.setReadOnly(true) : m_disk.fill(); }
    void takeWritesAgain() const { m_readOnly ? m_disk.setReadOnly(false) : m_disk.free(); }

private:
    QTemporaryDir m_folder;
    SmallDisk m_disk{m_folder.path()}; // after the folder: unmounted before the folder goes
    bool m_readOnly;
};

} // namespace vantrel::test
