// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/WorkspaceServices.h"

#include "actions/ActionStore.h"
#include "actions/LetterAssembly.h"
#include "commands/NoteCommandRunner.h"
#include "commands/TextReplacementStore.h"
#include "enhance/BedrockEnhanceProvider.h"
#include "enhance/CloudEnhanceProvider.h"
#include "enhance/LocalEnhanceProvider.h"
#include "enhance/OnDeviceEnhanceProvider.h"
#include "evidence/ContextCart.h"
#include "evidence/ResearchSearchClient.h"
#include "evidence/ResearchSignIn.h"
#include "medication/DrugLexicon.h"
#include "ondevice/LocalModelLoader.h"
#include "platform/AudioInputEngine.h"
#include "platform/SystemLanguageModel.h"
#include "records/EnhanceBackEnd.h"
#include "resources/AppIconLocator.h"
#include "session/SessionStore.h"
#include "store/ClinicianProfileStore.h"
#include "store/DictationHistoryStore.h"
#include "workspace/CloudConsent.h"
#include "workspace/DictationMedicationReview.h"
#include "workspace/DocumentWorkflow.h"
#include "workspace/EvidenceSearchWorkflow.h"
#include "workspace/IntentDetectionRun.h"
#include "workspace/LocalIntentModel.h"
#include "workspace/LocalModelPreparation.h"
#include "workspace/LocalTaggerModel.h"
#include "workspace/MachineProbe.h"
#include "workspace/MedicationTagPass.h"
#include "workspace/ParakeetProviderLoader.h"
#include "workspace/PdfImport.h"
#include "workspace/PromptMenuText.h"
#include "workspace/RecipientDetection.h"
#include "workspace/StoredSmartEditChain.h"

#include <QPointer>

namespace vantrel {

namespace {

/// The back ends this build provides, in the registry's order. Both on-device ones run on the one local model.
std::unique_ptr<EnhanceProviderRegistry> makeRegistry(Settings& settings, const CloudBoundText& cloudText,
                                                      const SecretLookup& secrets, LocalModelLoader& localModels,
                                                      LocalEnhanceProvider::Generate generateLocally) {
    // The vector is filled by push_back because unique_ptr can't be copied out of an initializer
    // list. The consent, secret and loader objects handed in here are held by the providers beyond
    // this call, so they must outlive the registry.
    std::vector<std::unique_ptr<EnhanceProvider>> providers;
    providers.push_back(std::make_unique<CloudEnhanceProvider>(cloudText, secrets));
    // The utility model's spec is read from the settings once, while the registry is being made.
    // The local back end below instead resolves its spec at every call.
    const SystemLanguageModel systemModel(localModels.systemModelWeights(LocalModelSpec::utilityModel(settings)));
    providers.push_back(std::make_unique<OnDeviceEnhanceProvider>(
        OnDeviceEnhanceProvider::Dependencies{OnDeviceEnhanceProvider::Model::of(systemModel), {}}));
    providers.push_back(std::make_unique<BedrockEnhanceProvider>(settings, cloudText, secrets));
    LocalEnhanceProvider::Dependencies local;
    local.loader = &localModels;
    // The lambda keeps a reference to the settings and looks the model up when it is called, so a
    // model chosen later takes effect without a new registry.
    local.resolveSpec = [&settings](const QString& modelId) { return LocalModelSpec::resolve(modelId, settings); };
    local.generate = std::move(generateLocally);
    providers.push_back(std::make_unique<LocalEnhanceProvider>(std::move(local)));
    return std::make_unique<EnhanceProviderRegistry>(std::move(providers));
}

} // namespace

// Builds the components in dependency order: later ones take references to earlier ones, and the
// lambdas capture raw pointers from get(). A block moved above the component it captures would
// store a null pointer. The session, settings and history must be given, since they are used
// without a null test, while the local model, tagger, replacements, profile and smart edits may be
// null and are tested. The members' declaration order matters as well, because they are destroyed
// in its reverse.
WorkspaceServices::WorkspaceServices(Dependencies deps, QObject* parent)
    : QObject(parent), m_session(*deps.session), m_keychain(std::move(deps.keychain)), m_settings(*deps.settings),
      m_smartEdits(deps.smartEdits) {
    Settings& settings = *deps.settings;
    DictationHistoryStore* history = deps.history;
    // Copied from the member, because deps.keychain was already moved from in the initializer
    // list.
    const KeychainStore keychain = m_keychain;
    // The back ends ask for their key right before each run, on this thread, which never waits for the
    // keyring: they are answered from what is known of it, so read the keys into memory now.
    QStringList backEndKeys;
    // A back end whose key account is empty needs no key and adds nothing to the list.
    for (EnhanceProviderID provider : allEnhanceProviderIDs) {
        if (const QLatin1StringView account = enhanceBackEnd(provider).keyAccount; !account.isEmpty())
            backEndKeys.append(QString(account));
    }
    keychain.prefetch(backEndKeys);
    // The keychain is captured by value, so each component's copy of this function works without a
    // pointer back to the services.
    const SecretLookup secrets = [keychain](const QString& account) { return keychain.readKnown(account); };

    m_prompts = std::make_unique<PromptStore>(settings);
    m_actions = std::make_unique<ActionStore>(settings);
    // The session outlives these services and now holds a raw pointer into the action store, so
    // the destructor has to clear this lookup again. The same goes for the three probes set
    // further down.
    m_session.setActionLookup(
        [actions = m_actions.get()](const QString& id) { return actions->enabledAction(id).has_value(); });
    // The owning pointer stays null when the caller brings a loader. The rest of the code goes
    // through m_localModels, which points at either one and never deletes it.
    if (!deps.localModel)
        m_ownLocalModel = std::make_unique<LocalModelLoader>(modelsDirectory());
    m_localModels = deps.localModel ? deps.localModel : m_ownLocalModel.get();
    // Cloud-bound text is checked for identifiers by the system model on the same local weights.
    m_systemModel = std::make_unique<SystemLanguageModel>(
        m_localModels->systemModelWeights(LocalModelSpec::utilityModel(settings)));
    // The analysis pass refers to m_systemModel, which therefore has to exist first and, being
    // declared earlier, is destroyed later.
    m_cloudText = std::make_unique<CloudBoundText>(settings, OnDeviceAnalysisPass::systemModel(*m_systemModel));
    m_cloudConsent = std::make_unique<CloudConsent>(m_session, settings);
    // The answer comes through the `allowed` callback and not as a return value, so a send can
    // wait for the clinician without blocking the GUI thread.
    m_cloudText->setConsentGate([consent = m_cloudConsent.get()](const CloudDestination& destination, QObject* context,
                                                                 const CancelToken& token,
                                                                 std::function<void(bool)> allowed) {
        consent->ask(destination, context, token, std::move(allowed));
    });
    // The patient is read from the session whenever the check asks, so a patient set after
    // construction is still taken into account.
    m_cloudText->setPatientSource([session = &m_session] { return session->patient(); });
    m_registry = makeRegistry(settings, *m_cloudText, secrets, *m_localModels, std::move(deps.generateLocally));
    m_estimator = std::make_unique<EnhanceEstimator>(settings, [history] { return history->headers(); });
    // The history usually opens after the services are made: the estimator seeds from it then, and later.
    const auto seedEstimator = [estimator = m_estimator.get(), history] {
        // Both signals can fire many times, so seeding waits until loading is over and happens
        // only while there are no samples. If loadingChanged has seeded samples, the next
        // itemsChanged leaves them alone; if the history was empty, a later itemsChanged tries
        // again.
        if (!history->isLoading() && estimator->samples().isEmpty())
            estimator->seedFromHistory(history->headers()); // it reads the metrics only
    };
    // With `this` as the context, the connections end with the services, although the history
    // store lives on and the lambda holds a raw estimator pointer.
    connect(history, &DictationHistoryStore::loadingChanged, this, seedEstimator);
    connect(history, &DictationHistoryStore::itemsChanged, this, seedEstimator);
    EnhanceRun::Neighbours neighbours;
    neighbours.reviewMedications = &DictationMedicationReview::shared;
    // The same choice as for the local model: an own tagger over the shared loader, or the
    // caller's, reached through m_taggerModel in both cases. The tag pass and the recipient
    // detection share it.
    if (!deps.taggerModel)
        m_ownTaggerModel = std::make_unique<LocalTaggerModel>(*m_localModels, LocalModelSpec::utilityModel(settings));
    m_taggerModel = deps.taggerModel ? deps.taggerModel : m_ownTaggerModel.get();
    m_tagPass = std::make_unique<MedicationTagPass>(m_session, *m_taggerModel);
    neighbours.tagMedications = [pass = m_tagPass.get()](const QUuid& versionId, const QString& dictation) {
        return pass->start(versionId, dictation);
    };
    // The spec is worked out again at each question, so the answer follows the current settings
    // and the file's presence on disk at that moment.
    m_session.setUtilityModelProbe(
        [loader = m_localModels, &settings] { return loader->isModelOnDisk(LocalModelSpec::utilityModel(settings)); });
    // Unlike the probe above, this model is given the spec as the settings have it now.
    m_intentModel = std::make_unique<LocalIntentModel>(*m_localModels, LocalModelSpec::utilityModel(settings));
    IntentDetectionRun::Paths intentPaths;
    intentPaths.onDevice = [model = m_intentModel.get()](const QString& text, const IntentExtraction& extraction,
                                                         IntentDetectionRun::Progress progress,
                                                         const CancelToken& token, IntentDetectionRun::Done done) {
        // The model reports a fraction and a label, while the detection run takes only a label, so
        // the fraction is dropped. `progress` may be empty, and calling an empty std::function
        // would throw.
        model->detect(
            text, extraction,
            [progress](std::optional<double>, const QString& label) {
                if (progress)
                    progress(label);
            },
            token, std::move(done));
    };
    // The registry made it, so it is the proxy back end.
    auto* bedrock = static_cast<BedrockEnhanceProvider*>(m_registry->provider(EnhanceProviderID::bedrock));
    // The cloud path reports no progress, so that parameter is left unnamed. It uses the
    // provider's fixed intent model, whatever model the enhance runs with. The captured pointer
    // belongs to the registry, which is declared before the detection run and so outlives it.
    intentPaths.cloud = [bedrock](const QString& text, const IntentExtraction& extraction, IntentDetectionRun::Progress,
                                  const CancelToken& token, IntentDetectionRun::Done done) {
        bedrock->detectIntents(text, extraction, QString::fromLatin1(BedrockEnhanceProvider::intentModelId), token,
                               std::move(done));
    };
    m_intentDetection =
        std::make_unique<IntentDetectionRun>(m_session, *m_actions, *m_cloudText, std::move(intentPaths));
    neighbours.detectIntents = [intents = m_intentDetection.get()](const QString& dictation) {
        return intents->detectIntents(dictation);
    };
    // Sign-in and search share this one network object. It is declared before both, so it is
    // destroyed after them.
    m_network = std::make_unique<BoundedNetwork>();
    ResearchSignIn::Dependencies signIn;
    signIn.network = m_network.get();
    signIn.settings = &settings;
    signIn.keychain = keychain;
    signIn.openBrowser = std::move(deps.openBrowser);
    signIn.loopbackHttp = deps.researchLoopbackHttp;
    m_researchSignIn = std::make_unique<ResearchSignIn>(std::move(signIn));
    // The search gets its bearer from the sign-in's token source, so the sign-in has to be made
    // first.
    m_researchSearch = std::make_unique<ResearchSearchClient>(*m_network, settings, m_researchSignIn->tokenSource(),
                                                              nullptr, deps.researchLoopbackHttp);
    EvidenceSearchWorkflow::Dependencies evidence;
    // Inside this capture `signIn` is the live ResearchSignIn. The local Dependencies of the same
    // name has already been moved from and must not be used here.
    evidence.checkConnected = [signIn = m_researchSignIn.get()](std::function<void(bool)> done) {
        signIn->checkConnected(std::move(done));
    };
    evidence.search = [client = m_researchSearch.get()](const QString& question, const CancelToken& token,
                                                        std::function<void(Result<QString>)> done) {
        client->search(question, true, token, std::move(done));
    };
    m_evidenceSearch = std::make_unique<EvidenceSearchWorkflow>(m_session, *m_cloudText, std::move(evidence));
    DocumentWorkflow::Dependencies documents;
    documents.session = &m_session;
    documents.actions = m_actions.get();
    documents.profile = deps.clinicianProfile;
    documents.cloudText = m_cloudText.get();
    // Documents are sent through the proxy back end's own client, borrowed from the registry, so
    // the registry must outlive the workflow.
    documents.client = &bedrock->client();
    documents.secrets = secrets;
    // A document request that turns out to be a literature review is handed to the evidence search
    // through this function.
    documents.runEvidenceSearch = [search = m_evidenceSearch.get()](const DetectedIntent& intent,
                                                                    const std::optional<QString>& question) {
        return search->run(intent, question);
    };
    m_documents = std::make_unique<DocumentWorkflow>(std::move(documents));
    // Without a store the hook stays empty. With one, the enhance run gets back both the corrected
    // text and the number of replacements made.
    if (TextReplacementStore* replacements = deps.textReplacements) {
        neighbours.applyTextReplacements = [replacements](const QString& transcript) {
            const ReplacedText replaced = replacements->apply(transcript);
            return std::pair(replaced.text, replaced.count);
        };
    }
    const ClinicianProfileStore* profiles = deps.clinicianProfile;
    // The profile is fetched at each use, so an edit in the settings reaches the next letter. A
    // null store gives a default-constructed profile. The same function serves letter assembly and
    // recipient detection.
    const auto profile = [profiles] { return profiles ? profiles->profile() : ClinicianProfile(); };
    neighbours.assembleLetter = [profile](const QString& body, const CorrespondenceRecipient& recipient,
                                          const std::optional<PatientIdentity>& patient, const QStringList& cc,
                                          const QDate& date) {
        return assembleLetter(body, recipient, patient, cc, profile(), date);
    };
    // Each call makes a new chain for the given prompt, and the caller owns it. The hook stays
    // empty when the services run without saved corrections.
    if (SmartEditStore* smartEdits = m_smartEdits) {
        neighbours.smartEdits = [smartEdits](const QString& promptId) {
            return std::make_unique<StoredSmartEditChain>(*smartEdits, promptId);
        };
    }
    // The neighbours are moved in here, so every hook must be set above this line; one assigned
    // later would not reach the run.
    m_enhanceRun =
        std::make_unique<EnhanceRun>(m_session, *m_registry, *m_estimator, *m_prompts, std::move(neighbours));
    // The condition is evaluated before the move, so a given engine is passed on intact and the
    // platform's engine is created only when none was given.
    m_audio = std::make_unique<AudioCapture>(
        deps.audioInput ? std::move(deps.audioInput) : AudioInputEngine::createDefault(), settings);

    DictationController::Services services;
    services.audio = m_audio.get();
    services.loadProvider = parakeetProviderLoader(std::move(deps.speechModel), settings);
    services.loadDiarizer = std::move(deps.loadDiarizer);
    // The controller asks for the prompts when it needs them, so it sees the library as it is then
    // and not as it was at construction.
    services.promptLibrary = [this] { return m_prompts->items(); };
    services.enhance = m_enhanceRun.get();
    services.voiceCommands = deps.voiceCommands;
    services.settings = &settings;
    // Read at each call, so a changed pause length applies without making the controller again.
    services.utterancePause = [&settings] { return utterancePauseSeconds(settings); };
    m_controller = std::make_unique<DictationController>(m_session, std::move(services));
    m_noteCommands = std::make_unique<NoteCommandRunner>(m_session, settings, *m_cloudText, secrets,
                                                         KnownDrugNames(DrugLexicon::groups()));
    // A null clinician profile store is not visible here, because `profile` then yields an empty
    // profile.
    m_recipientDetection = std::make_unique<RecipientDetection>(
        RecipientDetection::Dependencies{&m_session, profile, m_cloudText.get(), &settings, secrets, m_taggerModel});
    // The PDF import keeps a reference to the cart, so the cart comes first, both here and in the
    // declarations.
    m_contextCart = std::make_unique<ContextCart>(m_session);
    m_pdfImport = std::make_unique<PdfImport>(*m_contextCart);
    // A PDF that went into the cart is usually the referral the letter answers.
    m_pdfImport->setRecipientDetection(
        [detection = m_recipientDetection.get()](const QString& text) { detection->start(text); });
    // The history row's microphone line: the device the recording was made with.
    m_session.setAudioRouteProbe([audio = m_audio.get()] { return audio->deviceName(); });
    // The machine is read when the session asks, with the settings of that moment.
    m_session.setMachineProbe([this] { return MachineProbe::read(m_settings); });

    // This covers later changes only. The first copy of the library into the session comes from a
    // direct call to syncPromptSelection.
    connect(m_prompts.get(), &PromptStore::itemsChanged, this, &WorkspaceServices::syncPromptSelection);
}

WorkspaceServices::~WorkspaceServices() {
    // Every workflow ends before the components it calls are destroyed, so no answer comes back into one.
    m_session.cancelWorkflows(SessionStore::WorkflowScope::all);
    // The session lives on, and these functions hold pointers into members about to be destroyed.
    // Emptying them keeps the session from calling into freed components.
    m_session.setAudioRouteProbe({});
    m_session.setActionLookup({});
    m_session.setUtilityModelProbe({});
    m_session.setMachineProbe({});
}

void WorkspaceServices::syncPromptSelection() { PromptMenuText::syncSelection(m_session, m_prompts->items()); }

// Works in two stages: the free function of the same name brings the file to disk, and its
// completion callback loads the weights if the session then says ready. The callback can come long
// after this returns, hence the QPointer in place of a plain `this`.
void WorkspaceServices::prepareLocalModel(std::function<void()> done) {
    const LocalModelSpec spec = LocalModelSpec::utilityModel(m_settings);
    QPointer<WorkspaceServices> self(this);
    // The qualification is needed, because the member function hides the free one. The spec is
    // captured too, so the load takes the same model that was prepared even if the settings change
    // in between.
    vantrel::prepareLocalModel(m_session, *m_localModels, spec, [self, spec, done = std::move(done)] {
        // The caller is told before `self` is tested, so `done` also runs when the services are
        // gone. Testing afterwards covers a `done` that itself destroys them.
        if (done)
            done();
        if (!self || self->m_session.llmModelPrep().kind != ModelPrepState::Kind::ready)
            return;
        // Loaded now rather than at the first enhance; switching local Enhance off cancels the load.
        const Task loading = Task::start();
        // The task is registered before the load begins, so unloadLocalModel can cancel it from
        // the start. The completion finishes it whether the load succeeded or failed.
        self->m_session.setTask(SessionStore::Workflow::llmPrep, loading);
        self->m_localModels->load(spec, {}, loading.token(),
                                  [loading](const Result<LocalModelLoader::Weights>&) { loading.finish(); });
    });
}

std::optional<QString> WorkspaceServices::localModelDownloadQuestion() const {
    const LocalModelSpec spec = LocalModelSpec::utilityModel(m_settings);
    // The free space is measured for the folder this model would be stored in, which may be on
    // another disk than the rest of the user's data.
    return vantrel::localModelDownloadQuestion(*m_localModels, spec, freeBytesFor(m_localModels->modelFolder(spec)));
}

void WorkspaceServices::unloadLocalModel() {
    // Cancelled before unloading, so that a load still under way is told to stop before the memory
    // is given back.
    m_session.cancelTask(SessionStore::Workflow::llmPrep);
    m_localModels->unload();
}

void WorkspaceServices::sendRefusedWithPatternOnlyRedaction() {
    // The candidates are asked in turn: note command, document, then enhance. Each returns true
    // when it took the request, and || stops there, so one press sends one thing. If the note
    // command returns false and the document true, no enhance is started.
    if (m_noteCommands->sendRefusedWithPatternOnly() || m_documents->sendRefusedWithPatternOnly())
        return;
    m_enhanceRun->startWithPatternOnlyRedaction();
}

void WorkspaceServices::sendRefusedWithNameLikeWordsHidden() {
    // The same order as for pattern-only redaction, which keeps both buttons acting on the same
    // refused request.
    if (m_noteCommands->sendRefusedWithNameLikeWordsHidden() || m_documents->sendRefusedWithNameLikeWordsHidden())
        return;
    m_enhanceRun->startWithNameLikeWordsHidden();
}

void WorkspaceServices::startRecording(DictationController::Done done) {
    // The flag covers the time between asking for a start and its end, when the session may not
    // yet say it is recording. The open-stream test covers a stream the recording state doesn't
    // show. A refused start still runs `done`, so a caller waiting on it is released.
    if (m_startInFlight || m_session.isRecording() || m_controller->hasOpenStream()) {
        if (done)
            done();
        return;
    }
    // Set before the call, because a start that ended at once would clear the flag first and leave
    // it stuck at true.
    m_startInFlight = true;
    m_controller->start([this, done = std::move(done)] {
        // Cleared before `done`, so the callback may itself start a new recording without being
        // refused.
        m_startInFlight = false;
        if (done)
            done();
    });
}

} // namespace vantrel
