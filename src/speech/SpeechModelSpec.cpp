// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechModelSpec.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"

namespace vantrel {

SpeechModelSpec SpeechModelSpec::parakeetTDTV2(const Settings& settings) {
    const QString fileName = QStringLiteral("ggml-parakeet-tdt-0.6b-v2.bin");
    SpeechModelSpec spec;
    spec.folderName = QStringLiteral("parakeet-tdt-0.6b-v2");
    spec.fileName = fileName;
    spec.fileSize = settings.stringValue(SettingsKeys::speechModelFileSize).toLongLong();
    spec.fileSha256 = settings.stringValue(SettingsKeys::speechModelFileSha256);
    spec.hubEndpoint = QUrl(settings.stringValue(SettingsKeys::speechModelHubEndpoint, QStringLiteral("https://huggingface.co")));
    spec.hubRepository = settings.stringValue(SettingsKeys::speechModelHubRepository, QStringLiteral("ggml-org/parakeet-GGUF"));
    spec.hubFilePath = settings.stringValue(SettingsKeys::speechModelHubFile, fileName);
    spec.hubRevision = settings.stringValue(SettingsKeys::speechModelHubRevision);
    return spec;
}

HubFile SpeechModelSpec::hubFile() const {
    return {hubEndpoint, hubRepository, hubFilePath, hubRevision, fileSize, fileSha256, QStringLiteral("speech model")};
}

} // namespace vantrel
