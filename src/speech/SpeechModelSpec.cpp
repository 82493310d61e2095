// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechModelSpec.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "ondevice/R2ModelFetcher.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

// A folder or file name from the settings is used only as one plain path segment, never to reach elsewhere.
QString plainName(const Settings& settings, QLatin1StringView key, const QString& fallback) {
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QString name = settings.stringValue(key, fallback);
    const bool plain = segment.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
    return plain ? name : fallback;
}

} // namespace

SpeechModelSpec SpeechModelSpec::fromSettings(const Settings& settings) {
    // Public facts of the model hub's ggml-org/parakeet-GGUF repository at the pinned commit.
    SpeechModelSpec spec;
    spec.folderName = plainName(settings, SettingsKeys::speechModelFolder, QStringLiteral("parakeet-tdt-0.6b-v3"));
    spec.fileName = plainName(settings, SettingsKeys::speechModelFile, QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"));
    spec.fileSize = settings.stringValue(SettingsKeys::speechModelFileSize, QStringLiteral("668757119")).toLongLong();
    spec.fileSha256 = settings.stringValue(SettingsKeys::speechModelFileSha256,
                                           QStringLiteral("4d64e9e96c2792186d072fde0034df0ad670cf680a2f53069052ead827fd600e"));
    spec.hubEndpoint = QUrl(settings.stringValue(SettingsKeys::speechModelHubEndpoint, QStringLiteral("https://huggingface.co")));
    spec.hubRepository = settings.stringValue(SettingsKeys::speechModelHubRepository, QStringLiteral("ggml-org/parakeet-GGUF"));
    spec.hubFilePath = settings.stringValue(SettingsKeys::speechModelHubFile, spec.fileName);
    spec.hubRevision = settings.stringValue(SettingsKeys::speechModelHubRevision,
                                            QStringLiteral("35156454d1a39de06863303dd209fd2bed6ee079"));
    return spec;
}

HubFile SpeechModelSpec::hubFile() const {
    return {hubEndpoint, hubRepository, hubFilePath, hubRevision, fileSize, fileSha256, QStringLiteral("speech model")};
}

QString SpeechModelSpec::manualCopyHint(const QString& modelFolder) const {
    const QString size = fileSize > 0 ? QStringLiteral(", ") + R2ModelFetcher::byteCountText(fileSize) : QString();
    return QStringLiteral("The speech model (%1%2) comes from %3/%4. Without the download, copy that file into %5 "
                          "(its SHA-256 is in the README) and press Retry.")
        .arg(fileName, size, hubEndpoint.host(), hubRepository, modelFolder);
}

} // namespace vantrel
