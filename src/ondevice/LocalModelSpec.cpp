// SPDX-License-Identifier: GPL-3.0-or-later
#include "ondevice/LocalModelSpec.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "ondevice/R2ModelFetcher.h"
#include "records/EnhanceBackEnd.h"

namespace vantrel {

// Builds the description of a local language model from the settings and the back-end record, and
// finds an entry by its stored id. The catalogue is put together anew on each call, so a changed
// setting shows in the next spec and not in copies already handed out. Lookup by id, the picker's
// choices and the utility model all go through it, which keeps their ids in step. Text cleaning
// uses only the markers carried by the spec itself.
LocalModelSpec LocalModelSpec::qwen3Instruct4B(const Settings& settings) {
    // The back-end record names the default local model; this entry is that model.
    const QString folder = enhanceBackEnd(EnhanceProviderID::localModel).defaultModelId;
    LocalModelSpec spec;
    spec.id = folder;
    spec.label = QStringLiteral("Qwen3 4B Instruct (general)");
    spec.repoFolder = folder;
    const QString archiveDigest = settings.value(SettingsKeys::localModelArchiveSha256);
    // The URL and the digest are set together or not at all: without a configured digest both stay
    // empty, and only the hub file remains as a source.
    if (!archiveDigest.isEmpty()) {
        const auto source = R2ModelFetcher::ModelSource::onDownloadHost(settings.value(SettingsKeys::downloadHost),
                                                                        folder, archiveDigest);
        spec.mirrorURL = source.url;
        spec.mirrorSHA256 = archiveDigest;
    }
    spec.hubFile.endpoint = QUrl(settings.value(SettingsKeys::localModelHubEndpoint));
    spec.hubFile.repository = settings.value(SettingsKeys::localModelHubRepository);
    spec.hubFile.path = settings.value(SettingsKeys::localModelHubFile);
    spec.hubFile.revision = settings.value(SettingsKeys::localModelHubRevision);
    // Text that is not a number gives 0 here, without an error.
    spec.hubFile.size = settings.value(SettingsKeys::localModelFileSize).toLongLong();
    spec.hubFile.sha256 = settings.value(SettingsKeys::localModelFileSha256);
    spec.hubFile.noun = QStringLiteral("language model");
    spec.specialTokenMarkers = {QStringLiteral("<|im_end|>"), QStringLiteral("<|im_start|>"),
                                QStringLiteral("<|endoftext|>")};
    spec.responseLabel = QStringLiteral("Qwen3 4B Instruct (on-device \u00b7 local model)");
    spec.downloadNoun = QStringLiteral("language model");
    spec.downloadSize = QStringLiteral("~2.5 GB");
    spec.blurb = QStringLiteral("A general 4B model that runs on this computer's processor \u2014 strong at following "
                                "formatting instructions, used with a 32,768-token context, but no medical fine-tune.");
    return spec;
}

QList<LocalModelSpec> LocalModelSpec::catalog(const Settings& settings) { return {qwen3Instruct4B(settings)}; }

LocalModelSpec LocalModelSpec::resolve(const std::optional<QString>& id, const Settings& settings) {
    const QList<LocalModelSpec> entries = catalog(settings);
    for (const LocalModelSpec& spec : entries) {
        if (id && spec.id == *id)
            return spec;
    }
    // Reached for no id and for an unknown one. front() needs a non-empty list, so the catalogue
    // must keep at least one entry.
    return entries.front();
}

QList<QPair<QString, QString>> LocalModelSpec::modelChoices(const Settings& settings) {
    QList<QPair<QString, QString>> choices;
    for (const LocalModelSpec& spec : catalog(settings))
        choices.append({spec.id, spec.label});
    return choices;
}

LocalModelSpec LocalModelSpec::utilityModel(const Settings& settings) {
    return resolve(enhanceBackEnd(EnhanceProviderID::localModel).defaultModelId, settings);
}

QString LocalModelSpec::cleaned(const QString& text) const {
    QString out = text;
    // Removes each marker wherever it stands, not only at the end. Trimming comes last so that the
    // space around a removed marker goes too: "Hi <|im_end|>" becomes "Hi ", then "Hi".
    for (const QString& marker : specialTokenMarkers)
        out.remove(marker);
    return out.trimmed();
}

} // namespace vantrel
