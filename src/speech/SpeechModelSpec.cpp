// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechModelSpec.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"

#include <QRegularExpression>

namespace vantrel {

namespace {

bool isPlainPath(const QString& path) {
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString& part : segments) {
        if (!segment.match(part).hasMatch() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

SpeechModelSpec SpeechModelSpec::parakeetTDTV2(const Settings& settings) {
    const QString fileName = QStringLiteral("ggml-parakeet-tdt-0.6b-v2.bin");
    SpeechModelSpec spec;
    spec.folderName = QStringLiteral("parakeet-tdt-0.6b-v2");
    spec.fileName = fileName;
    spec.fileSize = settings.stringValue(SettingsKeys::speechModelFileSize).toLongLong();
    spec.fileSha256 = settings.stringValue(SettingsKeys::speechModelFileSha256);
    spec.hubEndpoint = QUrl(settings.stringValue(SettingsKeys::speechModelHubEndpoint, QStringLiteral("https://huggingface.co")));
    spec.hubRepository = settings.stringValue(SettingsKeys::speechModelHubRepository, QStringLiteral("ggml-org/parakeet-GGUF"));
    spec.hubFile = settings.stringValue(SettingsKeys::speechModelHubFile, fileName);
    spec.hubRevision = settings.stringValue(SettingsKeys::speechModelHubRevision);
    return spec;
}

Result<QUrl> SpeechModelSpec::hubFileUrl() const {
    static const QRegularExpression commit(QStringLiteral("^[0-9a-f]{40}$"));
    if (!commit.match(hubRevision).hasMatch())
        return Error::failure(QStringLiteral("The speech model's download is not pinned to a revision."),
                              QStringLiteral("speechModel.hubRevision is not a commit hash"));
    if (hubRepository.count(QLatin1Char('/')) != 1 || !isPlainPath(hubRepository) || !isPlainPath(hubFile))
        return Error::failure(QStringLiteral("The speech model's download address is not valid."),
                              QStringLiteral("unusable hub repository or file name"));
    QUrl url = hubEndpoint;
    url.setPath(QStringLiteral("/%1/resolve/%2/%3").arg(hubRepository, hubRevision, hubFile));
    return url;
}

} // namespace vantrel
