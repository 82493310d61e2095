// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>

namespace vantrel {

/**
 * A user default: the name it is stored under and the value it reads as while none is stored or the stored one
 * cannot be read as T. Text keys hold their default as Latin-1 (read as QString) so that every key is a constant.
 */
template <class T>
struct SettingsKey {
    QLatin1StringView name;
    T fallback;
};

using TextSettingsKey = SettingsKey<QLatin1StringView>;

} // namespace vantrel

/**
 * The user defaults, by the names they are stored under, each with its default. One place for every key; modules
 * add theirs here. Plain names are stored documents (lists, records) and values whose absence means something:
 * their one reader decides what they read as.
 */
namespace vantrel::SettingsKeys {

using namespace Qt::StringLiterals;

inline constexpr QLatin1StringView selectedEnhanceProviderId{"selectedEnhanceProviderId.v1"};
inline constexpr SettingsKey<bool> autoEnhanceOnStop{"autoEnhanceOnStop"_L1, false};
inline constexpr TextSettingsKey microphoneDevice{"microphoneDevice"_L1, {}};
inline constexpr TextSettingsKey dictationFontDesign{"dictationFontDesign"_L1, "system"_L1};
inline constexpr SettingsKey<double> dictationFontSize{"dictationFontSize"_L1, 15};
inline constexpr SettingsKey<bool> editorShowLineNumbers{"editorShowLineNumbers"_L1, false};
inline constexpr SettingsKey<bool> redactPII{"vantrel.privacy.redactPII"_L1, false};
inline constexpr SettingsKey<bool> correctDrugs{"vantrel.privacy.correctDrugs"_L1, false};
inline constexpr QLatin1StringView bedrockEndpointOverride{"bedrockEndpointOverride"};
/// The research service's base address, under which its sign-in endpoints lie; an https URL.
inline constexpr TextSettingsKey researchBaseUrl{"vantrel.research.baseURL"_L1, {}};
/// The research service's Model Context Protocol base address; an https URL.
inline constexpr TextSettingsKey researchMcpBaseUrl{"vantrel.research.mcpBaseURL"_L1, {}};

inline constexpr QLatin1StringView promptLibrary{"promptLibrary.v1"};
inline constexpr SettingsKey<bool> promptLibrarySeedClinicalPolishLocal{"promptLibrary.seed.clinicalPolishLocal.v1"_L1,
                                                                        false};
inline constexpr QLatin1StringView actionLibrary{"actionLibrary.v1"};
inline constexpr QLatin1StringView actionLibrarySeededIds{"actionLibrary.seededIds"};
inline constexpr QLatin1StringView textReplacements{"textReplacements.v1"};
inline constexpr QLatin1StringView voiceCommands{"voiceCommands.v1"};
inline constexpr QLatin1StringView clinicianProfile{"clinicianProfile.v1"};
inline constexpr QLatin1StringView enhanceEstimator{"enhanceEstimator.v1"};
inline constexpr QLatin1StringView dictationHistoryLegacy{"dictationHistory.v1"};

/// The model hub both models come from unless their keys name another.
inline constexpr QLatin1StringView modelHubOrigin{"https://huggingface.co"};
// Model downloads: the download host's origin and what the speech model's copies must match; the defaults are
// public facts of the model hub's ggml-org/parakeet-GGUF repository at the pinned commit.
inline constexpr TextSettingsKey downloadHost{"downloadHost"_L1, "https://downloads.vantrel.app"_L1};
inline constexpr TextSettingsKey speechModelArchiveSha256{"speechModel.archiveSha256"_L1, {}};
inline constexpr TextSettingsKey speechModelFolder{"speechModel.folder"_L1, "parakeet-tdt-0.6b-v3"_L1};
inline constexpr TextSettingsKey speechModelFile{"speechModel.file"_L1, "ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_L1};
inline constexpr TextSettingsKey speechModelFileSha256{
    "speechModel.fileSha256"_L1, "4d64e9e96c2792186d072fde0034df0ad670cf680a2f53069052ead827fd600e"_L1};
inline constexpr TextSettingsKey speechModelFileSize{"speechModel.fileSize"_L1, "668757119"_L1};
inline constexpr TextSettingsKey speechModelHubEndpoint{"speechModel.hubEndpoint"_L1, modelHubOrigin};
inline constexpr TextSettingsKey speechModelHubRepository{"speechModel.hubRepository"_L1, "ggml-org/parakeet-GGUF"_L1};
inline constexpr QLatin1StringView speechModelHubFile{"speechModel.hubFile"};
inline constexpr TextSettingsKey speechModelHubRevision{"speechModel.hubRevision"_L1,
                                                        "35156454d1a39de06863303dd209fd2bed6ee079"_L1};
inline constexpr TextSettingsKey speechModelsSharedRoot{"speechModels.sharedRoot"_L1, "/var/lib/vantrel/models"_L1};
// The local language model: the download host's archive digest and the hub file it comes from otherwise.
inline constexpr TextSettingsKey localModelArchiveSha256{"localModel.archiveSha256"_L1, {}};
inline constexpr TextSettingsKey localModelFileSha256{
    "localModel.fileSha256"_L1, "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597"_L1};
inline constexpr TextSettingsKey localModelFileSize{"localModel.fileSize"_L1, "2497281120"_L1};
inline constexpr TextSettingsKey localModelHubEndpoint{"localModel.hubEndpoint"_L1, modelHubOrigin};
inline constexpr TextSettingsKey localModelHubRepository{"localModel.hubRepository"_L1,
                                                         "unsloth/Qwen3-4B-Instruct-2507-GGUF"_L1};
inline constexpr TextSettingsKey localModelHubFile{"localModel.hubFile"_L1, "Qwen3-4B-Instruct-2507-Q4_K_M.gguf"_L1};
inline constexpr TextSettingsKey localModelHubRevision{"localModel.hubRevision"_L1,
                                                       "a06e946bb6b655725eafa393f4a9745d460374c9"_L1};
/// Seconds of silence that end an utterance in live dictation: its pending text is confirmed at once.
inline constexpr SettingsKey<double> speechPauseSeconds{"speech.pauseSeconds"_L1, 0.8};

} // namespace vantrel::SettingsKeys
