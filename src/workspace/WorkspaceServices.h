// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/CloudBoundText.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "enhance/LocalEnhanceProvider.h"
#include "evidence/ResearchAddress.h"
#include "platform/AudioInputEngine.h"
#include "prompts/PromptStore.h"
#include "speech/AudioCapture.h"
#include "speech/ParakeetProvider.h"
#include "store/KeychainStore.h"
#include "workspace/DictationController.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

class ActionStore;
class ClinicianProfileStore;
class CloudConsent;
class ContextCart;
class DictationHistoryStore;
class DocumentWorkflow;
class EvidenceSearchWorkflow;
class IntentDetectionRun;
class LocalIntentModel;
class LocalModelLoader;
class LocalTaggerModel;
class MedicationTagPass;
class NoteCommandRunner;
class PdfImport;
class RecipientDetection;
class ResearchSearchClient;
class ResearchSignIn;
class SessionStore;
class Settings;
class SmartEditStore;
class SystemLanguageModel;
class TaggerModel;
class TextReplacementStore;
class VoiceCommandStore;

/**
 * The live components behind the workbench, made once for the application's one session: the prompt
 * library, the action library, the language-model back ends with the enhance run and its estimator, the
 * intent detection after each enhance and the documents it offers, the microphone and the
 * recording controller with its speech-model loader, and the note command runner. Every window's workspace drives these
 * same instances, so two windows never open two microphone streams into one session.
 *
 * GUI thread only. Everything passed in must outlive the services.
 */
class WorkspaceServices : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        SessionStore* session = nullptr;
        Settings* settings = nullptr;
        DictationHistoryStore* history = nullptr;
        VoiceCommandStore* voiceCommands = nullptr;
        /// Applied to the transcript before every enhance; none when empty.
        TextReplacementStore* textReplacements = nullptr;
        /// Where the cloud keys are read; each reaches the keyring once per process.
        KeychainStore keychain;
        /// Finds or fetches the speech model.
        ParakeetProvider::ModelLoader speechModel;
        /// The audio input; the platform's when empty.
        std::unique_ptr<AudioInputEngine> audioInput;
        /// The local language model's owner, behind both on-device back ends and the medication tag pass; the
        /// services make their own over the user's models folder when none is given.
        LocalModelLoader* localModel = nullptr;
        /// Writes the local back end's notes; llama.cpp on the loaded local model when empty.
        LocalEnhanceProvider::Generate generateLocally;
        /// The model the medication tag pass and the on-device recipient detection ask; the local model
        /// through its owner when none is given.
        TaggerModel* taggerModel = nullptr;
        /// Prepares the speaker diariser; the offline one when empty.
        DictationController::DiarizerLoader loadDiarizer;
        /// The sender of letters and the clinician recipient detection must not propose; with none, letters
        /// carry no signature and recipient detection is skipped.
        const ClinicianProfileStore* clinicianProfile = nullptr;
        /// The saved corrections every enhance applies; none when null.
        SmartEditStore* smartEdits = nullptr;
        /// Opens the research service's sign-in page in the user's browser; false when none could be started.
        std::function<bool(const QUrl&)> openBrowser;
        /// Plain http to the research service on the loopback interface, which only tests allow.
        ResearchAddress::LoopbackHttp researchLoopbackHttp = ResearchAddress::LoopbackHttp::refused;
    };

    explicit WorkspaceServices(Dependencies dependencies, QObject* parent = nullptr);
    ~WorkspaceServices() override;

    DictationController& controller() { return *m_controller; }
    EnhanceRun& enhanceRun() { return *m_enhanceRun; }
    /// The duration estimates of the enhance run, seeded from the history once it has opened.
    EnhanceEstimator& enhanceEstimator() { return *m_estimator; }
    PromptStore& prompts() { return *m_prompts; }
    ActionStore& actions() { return *m_actions; }
    IntentDetectionRun& intentDetection() { return *m_intentDetection; }
    DocumentWorkflow& documents() { return *m_documents; }
    /// Sends what the privacy check refused last, the document or else the enhance, with pattern-only
    /// redaction this once.
    void sendRefusedWithPatternOnlyRedaction();
    /// The same, hiding the words that look like names as well.
    void sendRefusedWithNameLikeWordsHidden();
    AudioCapture& audioCapture() { return *m_audio; }
    /// The one owner of the local language model, behind both on-device back ends.
    LocalModelLoader& localModels() { return *m_localModels; }

    /// Puts the local model's file on this computer, with progress in the session (the local back end's
    /// preparation), then loads it into memory as the session's llmPrep task. `done` runs when the file is
    /// ready (or the preparation ended without it), before the load.
    void prepareLocalModel(std::function<void()> done);
    /// What to ask before the local model is downloaded; none when it is on disk.
    std::optional<QString> localModelDownloadQuestion() const;
    /// Local Enhance switched off: stops the preparation or load and gives the model's memory back.
    void unloadLocalModel();
    NoteCommandRunner& noteCommands() { return *m_noteCommands; }
    /// Reads a document added to the context cart for the letter's recipient, patient and copies.
    RecipientDetection& recipientDetection() { return *m_recipientDetection; }
    /// The rules of the session's context cart, for every window's cart panel and evidence chips.
    ContextCart& contextCart() { return *m_contextCart; }
    /// Reads PDF files into the session's context cart, one at a time.
    PdfImport& pdfImport() { return *m_pdfImport; }
    /// The saved corrections, or null when the services run without them.
    SmartEditStore* smartEdits() { return m_smartEdits; }
    /// The clinician's account at the research service: sign-in, tokens and the search's bearer.
    ResearchSignIn& researchSignIn() { return *m_researchSignIn; }
    /// The literature searches of the session's literature-review requests.
    EvidenceSearchWorkflow& evidenceSearch() { return *m_evidenceSearch; }
    /// The clinician's word before text of the session leaves for a service they did not choose; the window
    /// sets its sheet.
    CloudConsent& cloudConsent() { return *m_cloudConsent; }

    /// Copies the prompt library into the session and keeps the selected prompt one of it.
    void syncPromptSelection();

    /**
     * Record, from any window: refused while another start is still on its way or a recording runs, so two
     * windows (or a double press) never open two streams. `done` runs when the start has ended.
     */
    void startRecording(DictationController::Done done);

private:
    SessionStore& m_session;
    KeychainStore m_keychain;
    Settings& m_settings;
    SmartEditStore* m_smartEdits;
    std::unique_ptr<PromptStore> m_prompts;
    std::unique_ptr<ActionStore> m_actions;
    std::unique_ptr<LocalModelLoader> m_ownLocalModel;
    LocalModelLoader* m_localModels;
    std::unique_ptr<SystemLanguageModel> m_systemModel;
    std::unique_ptr<CloudConsent> m_cloudConsent;
    std::unique_ptr<CloudBoundText> m_cloudText;
    std::unique_ptr<EnhanceProviderRegistry> m_registry;
    std::unique_ptr<EnhanceEstimator> m_estimator;
    std::unique_ptr<LocalTaggerModel> m_ownTaggerModel;
    TaggerModel* m_taggerModel;
    std::unique_ptr<MedicationTagPass> m_tagPass;
    std::unique_ptr<LocalIntentModel> m_intentModel;
    std::unique_ptr<IntentDetectionRun> m_intentDetection;
    std::unique_ptr<DocumentWorkflow> m_documents;
    std::unique_ptr<EnhanceRun> m_enhanceRun;
    std::unique_ptr<AudioCapture> m_audio;
    std::unique_ptr<DictationController> m_controller;
    std::unique_ptr<NoteCommandRunner> m_noteCommands;
    std::unique_ptr<RecipientDetection> m_recipientDetection;
    std::unique_ptr<ContextCart> m_contextCart;
    std::unique_ptr<PdfImport> m_pdfImport;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<ResearchSignIn> m_researchSignIn;
    std::unique_ptr<ResearchSearchClient> m_researchSearch;
    std::unique_ptr<EvidenceSearchWorkflow> m_evidenceSearch;
    bool m_startInFlight = false;
};

} // namespace vantrel
