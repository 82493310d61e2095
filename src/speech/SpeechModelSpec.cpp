// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechModelSpec.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

// A folder or file name from the settings is used only as one plain path segment, never to reach elsewhere.
QString plainName(const Settings& settings, const TextSettingsKey& key) {
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QString name = settings.value(key);
    // The pattern alone would let "." and ".." through, as dots are allowed. An empty name or one
    // with a slash, such as "a/b", fails it, and the key's fallback is used instead.
    const bool plain = segment.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
    return plain ? name : QString(key.fallback);
}

} // namespace

SpeechModelSpec SpeechModelSpec::fromSettings(const Settings& settings) {
    SpeechModelSpec spec;
    spec.folderName = plainName(settings, SettingsKeys::speechModelFolder);
    spec.fileName = plainName(settings, SettingsKeys::speechModelFile);
    // Text that is not a number becomes 0, the same value as a size set to 0.
    spec.fileSize = settings.value(SettingsKeys::speechModelFileSize).toLongLong();
    spec.fileSha256 = settings.value(SettingsKeys::speechModelFileSha256);
    spec.hubEndpoint = QUrl(settings.value(SettingsKeys::speechModelHubEndpoint));
    spec.hubRepository = settings.value(SettingsKeys::speechModelHubRepository);
    // Reads spec.fileName, so that field has to be filled first.
    spec.hubFilePath = settings.optionalString(SettingsKeys::speechModelHubFile).value_or(spec.fileName);
    spec.hubRevision = settings.value(SettingsKeys::speechModelHubRevision);
    return spec;
}

HubFile SpeechModelSpec::hubFile() const {
    // The values are matched by position; neighbours such as the repository, path and revision are
    // all strings, so swapping them would still compile.
    return {hubEndpoint, hubRepository, hubFilePath, hubRevision, fileSize, fileSha256, QStringLiteral("speech model")};
}

QString SpeechModelSpec::manualCopyHint(const QString& modelFolder) const {
    return hubFile().manualCopyHint(fileName, modelFolder);
}

} // namespace vantrel
