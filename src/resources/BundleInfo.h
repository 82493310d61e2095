// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVariantMap>

#include <optional>

namespace vantrel {

/**
 * The application's information dictionary: build facts compiled in by CMake under their stored key names
 * ("CFBundleShortVersionString", "CFBundleVersion", "VantrelGitDescribe", "VantrelAppVariant").
 * A key the build did not set is absent. Tests build their own dictionaries.
 */
struct BundleInfo {
    QVariantMap values;

    /// The dictionary of this build.
    static const BundleInfo& main();

    /// The value under `key` when it is present and a string.
    std::optional<QString> string(const QString& key) const;
};

} // namespace vantrel
