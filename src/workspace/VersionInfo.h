// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resources/BundleInfo.h"

#include <QString>

#include <optional>

/// The build's name and version as the window title and diagnostics show them.
namespace vantrel {

/// "CFBundleShortVersionString", else "spm-dev".
QString appVersion(const BundleInfo& info = BundleInfo::main());
/// "CFBundleVersion", else "?".
QString appBuild(const BundleInfo& info = BundleInfo::main());
/// "VantrelGitDescribe", when present.
std::optional<QString> gitDescribe(const BundleInfo& info = BundleInfo::main());

/// The main window's title: "Vantrel", or in the beta variant
/// "Vantrel BETA · <version> (<build>)" followed by " <git description>" when there is one.
QString versionLabel(const BundleInfo& info = BundleInfo::main());

} // namespace vantrel
