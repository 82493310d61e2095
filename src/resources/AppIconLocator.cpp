// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/AppIconLocator.h"

#include "core/Trim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel {

namespace {

// Builds the paths of the application's data folder, models folder and icon. The folder functions
// join a name to a base that the caller may replace, and the beta variant changes only the data
// folder's name. The icon search tries one file name in all bundles before the next name, so the
// order of this list is the order of preference.
const QStringList iconCandidates{QStringLiteral("AppIcon.icns"), QStringLiteral("AppIcon.png")};

// A folder that ends in a slash gets no second one: ":/" gives ":/AppIcon.icns", and "/a" gives
// "/a/AppIcon.icns".
QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString userApplicationSupportDirectory() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!location.isEmpty())
        return location;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString appVariant(const BundleInfo& info) {
    const QString value = info.string(QStringLiteral("VantrelAppVariant")).value_or(QString());
    return trim::spacesAndTabs(value).toString().toLower();
}

QString appSupportDirectory(const BundleInfo& info, const QString& applicationSupport) {
    const QString name = appVariant(info) == u"beta" ? QStringLiteral("Vantrel Beta") : QStringLiteral("Vantrel");
    const QString folder = joinPath(applicationSupport, name);
    QDir().mkpath(folder); // failure is the caller's to discover
    return folder;
}

QString modelsDirectory(const QString& applicationSupport) {
    return joinPath(applicationSupport, QStringLiteral("Vantrel/Models"));
}

std::optional<QString> appIconPath(const QStringList& bundles, const QString& developmentFolder) {
    for (const QString& candidate : iconCandidates) {
        for (const QString& bundle : bundles) {
            const QString path = joinPath(bundle, candidate);
            if (QFileInfo::exists(path))
                return path;
        }
    }
    for (const QString& candidate : iconCandidates) {
        const QString path = joinPath(developmentFolder, candidate);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> appIconPath() {
    QStringList bundles{QStringLiteral(":/")};
    // applicationDirPath needs an application object. Without one, only the compiled-in resources
    // and the source folder are searched.
    if (QCoreApplication::instance())
        bundles.append(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vantrel"));
    // The folder comes from this source file's path at compile time, so it is found only where the
    // source tree still exists.
    return appIconPath(bundles, QFileInfo(QStringLiteral(__FILE__)).absolutePath());
}

} // namespace vantrel
