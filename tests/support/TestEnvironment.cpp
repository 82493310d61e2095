// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace vantrel::test {

namespace {

// Gives the test process a private folder tree and points the XDG variables into it. The
// function-local static is built on first call, so the initialiser of `isolated` finds the folder
// ready even during static initialisation, and later callers share the same one.
QTemporaryDir& rootFolder() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vantrel-test-XXXXXX"));
    return folder;
}

// Runs before main, ahead of any QStandardPaths or QSettings lookup.
const bool isolated = [] {
    const QString root = rootFolder().path();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        // XDG_CONFIG_HOME, for example, gets the folder xdg_config_home under the root.
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        ::setenv(name, QFile::encodeName(folder).constData(), 1);
    }
    return true;
}();

} // namespace

QString isolatedRoot() { return rootFolder().path(); }

QString useIsolatedTemporaryFolder() {
    const QString temporary = QDir(isolatedRoot()).filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(temporary))
        return {};
    // Set only once the folder exists, so a failed mkpath leaves TMPDIR as it was.
    qputenv("TMPDIR", QFile::encodeName(temporary));
    return temporary;
}

QString fixturePath(const QString& name) {
    return QString::fromLocal8Bit(qgetenv("VANTREL_SOURCE_DIR")) + QStringLiteral("/tests/fixtures/") + name;
}

} // namespace vantrel::test
