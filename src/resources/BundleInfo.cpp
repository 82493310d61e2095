// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/BundleInfo.h"

#include "BuildInfo.h"

namespace vantrel {

namespace {

// Turns the build's compiled-in strings into a dictionary, once, on the first call of main, and
// looks up strings in it. An empty build string is not stored, so a lookup reports it as absent.
void insertIfSet(QVariantMap& values, const char* key, const char* value) {
    if (value[0] != '\0')
        values.insert(QString::fromLatin1(key), QString::fromUtf8(value));
}

} // namespace

const BundleInfo& BundleInfo::main() {
    static const BundleInfo info = [] {
        BundleInfo built;
        insertIfSet(built.values, "CFBundleShortVersionString", VANTREL_BUILD_VERSION);
        insertIfSet(built.values, "CFBundleVersion", VANTREL_BUILD_NUMBER);
        insertIfSet(built.values, "VantrelGitDescribe", VANTREL_BUILD_GIT_DESCRIBE);
        insertIfSet(built.values, "VantrelAppVariant", VANTREL_BUILD_VARIANT);
        return built;
    }();
    return info;
}

std::optional<QString> BundleInfo::string(const QString& key) const {
    const auto it = values.constFind(key);
    // A value of another type is not converted: a stored number 5 gives nullopt, not "5".
    if (it == values.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace vantrel
