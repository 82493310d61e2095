// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/VersionInfo.h"

#include "resources/AppIconLocator.h"

namespace vantrel {

// Reads the version strings from the bundle's info, with a fixed text where a key is absent, and
// joins them into the window title for the beta variant.
QString appVersion(const BundleInfo& info) {
    return info.string(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("spm-dev"));
}

QString appBuild(const BundleInfo& info) {
    return info.string(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("?"));
}

std::optional<QString> gitDescribe(const BundleInfo& info) { return info.string(QStringLiteral("VantrelGitDescribe")); }

QString versionLabel(const BundleInfo& info) {
    // With version 1.2, build 34 and description abc the beta title is "Vantrel BETA · 1.2 (34)
    // abc"; with none of the keys it is "Vantrel BETA · spm-dev (?)".
    if (appVariant(info) != u"beta")
        return QStringLiteral("Vantrel");
    QString label = QStringLiteral("Vantrel BETA · ") + appVersion(info) + QStringLiteral(" (") + appBuild(info) +
                    QStringLiteral(")");
    if (const auto describe = gitDescribe(info))
        label += QLatin1Char(' ') + *describe;
    return label;
}

} // namespace vantrel
