// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resources/BundleInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

/**
 * Where the application finds itself on disk. Stateless: every call reads the build facts and the file
 * system afresh.
 */
namespace vantrel {

/// The user's application-support base: the XDG data home (~/.local/share), else the home folder's
/// ".local/share".
QString userApplicationSupportDirectory();

/// Normalised variant: "VantrelAppVariant" trimmed of spaces and tabs (not line breaks), lower-cased;
/// empty when absent or not a string. Only "beta" has a meaning.
QString appVariant(const BundleInfo& info = BundleInfo::main());

/**
 * The application-support folder ("Vantrel", or "Vantrel Beta" in the beta variant), created with its
 * parents on every call when missing. A failure to create it is ignored: the path is returned all the same
 * and the caller's first file operation reports the problem.
 */
QString appSupportDirectory(const BundleInfo& info = BundleInfo::main(),
                            const QString& applicationSupport = userApplicationSupportDirectory());

/// "Vantrel/Models" under the application-support base, in every variant; not created here.
QString modelsDirectory(const QString& applicationSupport = userApplicationSupportDirectory());

/**
 * The application icon: "AppIcon.icns" in any of `bundles` (in order) before "AppIcon.png" in any of them;
 * then the same two names in `developmentFolder` (the source tree's resources, for builds run in place).
 * A bundle is a folder path or a Qt resource prefix such as ":/".
 */
std::optional<QString> appIconPath(const QStringList& bundles, const QString& developmentFolder);

/// appIconPath over this build's bundles: the compiled-in resources, the installed data folder, then the
/// source tree.
std::optional<QString> appIconPath();

} // namespace vantrel
