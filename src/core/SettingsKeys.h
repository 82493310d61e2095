// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>

/// Names of the user defaults, as they are stored. One place for every key; modules add theirs here.
namespace vantrel::SettingsKeys {

inline constexpr QLatin1StringView selectedEnhanceProviderId{"selectedEnhanceProviderId.v1"};
inline constexpr QLatin1StringView autoEnhanceOnStop{"autoEnhanceOnStop"};
inline constexpr QLatin1StringView microphoneDevice{"microphoneDevice"};
inline constexpr QLatin1StringView dictationFontDesign{"dictationFontDesign"};
inline constexpr QLatin1StringView dictationFontSize{"dictationFontSize"};
inline constexpr QLatin1StringView editorShowLineNumbers{"editorShowLineNumbers"};
inline constexpr QLatin1StringView redactPII{"vantrel.privacy.redactPII"};
inline constexpr QLatin1StringView correctDrugs{"vantrel.privacy.correctDrugs"};
inline constexpr QLatin1StringView bedrockEndpointOverride{"bedrockEndpointOverride"};
/// The research service's base address, under which its sign-in endpoints lie; an https URL.
inline constexpr QLatin1StringView researchBaseUrl{"vantrel.research.baseURL"};
/// The research service's Model Context Protocol base address; an https URL.
inline constexpr QLatin1StringView researchMcpBaseUrl{"vantrel.research.mcpBaseURL"};

inline constexpr QLatin1StringView promptLibrary{"promptLibrary.v1"};
inline constexpr QLatin1StringView promptLibrarySeedClinicalPolishLocal{"promptLibrary.seed.clinicalPolishLocal.v1"};
inline constexpr QLatin1StringView actionLibrary{"actionLibrary.v1"};
inline constexpr QLatin1StringView actionLibrarySeededIds{"actionLibrary.seededIds"};
inline constexpr QLatin1StringView textReplacements{"textReplacements.v1"};
inline constexpr QLatin1StringView voiceCommands{"voiceCommands.v1"};
inline constexpr QLatin1StringView clinicianProfile{"clinicianProfile.v1"};
inline constexpr QLatin1StringView enhanceEstimator{"enhanceEstimator.v1"};
inline constexpr QLatin1StringView dictationHistoryLegacy{"dictationHistory.v1"};

// Model downloads: the download host's origin and what the speech model's copies must match.
inline constexpr QLatin1StringView downloadHost{"downloadHost"};
inline constexpr QLatin1StringView speechModelArchiveSha256{"speechModel.archiveSha256"};
inline constexpr QLatin1StringView speechModelFolder{"speechModel.folder"};
inline constexpr QLatin1StringView speechModelFile{"speechModel.file"};
inline constexpr QLatin1StringView speechModelFileSha256{"speechModel.fileSha256"};
inline constexpr QLatin1StringView speechModelFileSize{"speechModel.fileSize"};
inline constexpr QLatin1StringView speechModelHubEndpoint{"speechModel.hubEndpoint"};
inline constexpr QLatin1StringView speechModelHubRepository{"speechModel.hubRepository"};
inline constexpr QLatin1StringView speechModelHubFile{"speechModel.hubFile"};
inline constexpr QLatin1StringView speechModelHubRevision{"speechModel.hubRevision"};
inline constexpr QLatin1StringView speechModelsSharedRoot{"speechModels.sharedRoot"};
// The local language model: the download host's archive digest and the hub file it comes from otherwise.
inline constexpr QLatin1StringView localModelArchiveSha256{"localModel.archiveSha256"};
inline constexpr QLatin1StringView localModelFileSha256{"localModel.fileSha256"};
inline constexpr QLatin1StringView localModelFileSize{"localModel.fileSize"};
inline constexpr QLatin1StringView localModelHubEndpoint{"localModel.hubEndpoint"};
inline constexpr QLatin1StringView localModelHubRepository{"localModel.hubRepository"};
inline constexpr QLatin1StringView localModelHubFile{"localModel.hubFile"};
inline constexpr QLatin1StringView localModelHubRevision{"localModel.hubRevision"};
/// Seconds of silence that end an utterance in live dictation: its pending text is confirmed at once.
inline constexpr QLatin1StringView speechPauseSeconds{"speech.pauseSeconds"};

} // namespace vantrel::SettingsKeys
