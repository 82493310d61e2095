// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

/**
 * A machine-wide secret store in a temporary folder, laid out and owned the way an administrator provisions
 * it (root-owned, not group/other-writable). Trust needs root ownership, so tests using it skip when the
 * test process is not root.
 */
class MachineSecretFixture {
public:
    static bool canProvision() { return ::geteuid() == 0; }

    MachineSecretFixture() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755); }

    QString root() const { return m_dir.path(); }
    QString itemPath(const QString& service, const QString& account) const {
        return QDir(serviceFolder(service)).filePath(account);
    }
    QString serviceFolder(const QString& service) const { return QDir(root()).filePath(service); }

    /// Writes `bytes` as the item, mode 0644, owned by the test process (root).
    void provision(const QString& service, const QString& account, const QByteArray& bytes) const {
        QDir().mkpath(serviceFolder(service));
        ::chmod(QFile::encodeName(serviceFolder(service)).constData(), 0755);
        QFile file(itemPath(service, account));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(file.fileName()).constData(), 0644);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace vantrel::test
