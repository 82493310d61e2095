// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/WorkspaceServices.h"

#include "commands/NoteCommandRunner.h"
#include "commands/TextReplacementStore.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudEnhanceProvider.h"
#include "ondevice/LocalModelSpec.h"
#include "platform/AudioInputEngine.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "workspace/DictationMedicationReview.h"
#include "workspace/LocalTaggerModel.h"
#include "workspace/MedicationTagPass.h"
#include "workspace/ParakeetProviderLoader.h"
#include "workspace/PromptMenuText.h"

namespace vantrel {

namespace {

/// The back ends this build provides, in the registry's order; the on-device ones are not built yet.
std::unique_ptr<EnhanceProviderRegistry> makeRegistry(Settings& settings, const SecretLookup& secrets) {
    std::vector<std::unique_ptr<EnhanceProvider>> providers;
    providers.push_back(std::make_unique<CloudEnhanceProvider>(settings, secrets));
    providers.push_back(std::make_unique<BedrockEnhanceProvider>(settings, secrets));
    return std::make_unique<EnhanceProviderRegistry>(std::move(providers));
}

} // namespace

WorkspaceServices::WorkspaceServices(Dependencies deps, QObject* parent)
    : QObject(parent), m_session(*deps.session), m_keychain(std::move(deps.keychain)) {
    Settings& settings = *deps.settings;
    DictationHistoryStore* history = deps.history;
    const KeychainStore keychain = m_keychain;
    // The back ends ask for their key right before each run, on this thread: read the keys into memory now,
    // so that question is answered without waiting for the keyring.
    keychain.prefetch({QString(KeychainAccounts::llmApiKey), QString(KeychainAccounts::bedrockApiKey)});
    const SecretLookup secrets = [keychain](const QString& account) { return keychain.read(account); };

    m_prompts = std::make_unique<PromptStore>(settings);
    m_registry = makeRegistry(settings, secrets);
    m_estimator = std::make_unique<EnhanceEstimator>(settings, [history] { return history->items(); });
    EnhanceRun::Neighbours neighbours;
    neighbours.reviewMedications = &DictationMedicationReview::shared;
    if (deps.localModel) {
        m_taggerModel = std::make_unique<LocalTaggerModel>(*deps.localModel, LocalModelSpec::utilityModel(settings));
        m_tagPass = std::make_unique<MedicationTagPass>(m_session, *m_taggerModel);
        neighbours.tagMedications = [pass = m_tagPass.get()](const QUuid& versionId, const QString& dictation) {
            return pass->start(versionId, dictation);
        };
    }
    if (TextReplacementStore* replacements = deps.textReplacements) {
        neighbours.applyTextReplacements = [replacements](const QString& transcript) {
            const ReplacedText replaced = replacements->apply(transcript);
            return std::pair(replaced.text, replaced.count);
        };
    }
    m_enhanceRun = std::make_unique<EnhanceRun>(m_session, *m_registry, *m_estimator, *m_prompts, std::move(neighbours));
    m_audio = std::make_unique<AudioCapture>(deps.audioInput ? std::move(deps.audioInput) : AudioInputEngine::createDefault(),
                                             settings);

    DictationController::Services services;
    services.audio = m_audio.get();
    services.loadProvider = parakeetProviderLoader(std::move(deps.speechModel), settings);
    services.promptLibrary = [this] { return m_prompts->items(); };
    services.enhance = m_enhanceRun.get();
    services.voiceCommands = deps.voiceCommands;
    services.settings = &settings;
    m_controller = std::make_unique<DictationController>(m_session, std::move(services));
    m_noteCommands = std::make_unique<NoteCommandRunner>(m_session, settings, secrets);
    // The history row's microphone line: the device the recording was made with.
    m_session.setAudioRouteProbe([audio = m_audio.get()] { return audio->deviceName(); });

    connect(m_prompts.get(), &PromptStore::itemsChanged, this, &WorkspaceServices::syncPromptSelection);
}

WorkspaceServices::~WorkspaceServices() { m_session.setAudioRouteProbe({}); }

void WorkspaceServices::syncPromptSelection() {
    PromptMenuText::syncSelection(m_session, m_prompts->items());
}

void WorkspaceServices::startRecording(DictationController::Done done) {
    if (m_startInFlight || m_session.isRecording() || m_controller->hasOpenStream()) {
        if (done)
            done();
        return;
    }
    m_startInFlight = true;
    m_controller->start([this, done = std::move(done)] {
        m_startInFlight = false;
        if (done)
            done();
    });
}

} // namespace vantrel
