// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/ApplicationShell.h"

#include "actions/ActionStore.h"
#include "commands/NoteCommandRunner.h"
#include "commands/TextReplacementStore.h"
#include "commands/VoiceCommandStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "evidence/ResearchSignIn.h"
#include "evidence/ui/EvidenceChip.h"
#include "evidence/ui/EvidenceChips.h"
#include "ondevice/LocalModelLoader.h"
#include "platform/MailLauncher.h"
#include "platform/TerminationSignals.h"
#include "platform/ui/AccessibleTree.h"
#include "platform/ui/FocusReturn.h"
#include "prompts/PromptGalleryService.h"
#include "prompts/PromptStore.h"
#include "resources/AppIconLocator.h"
#include "session/SessionStore.h"
#include "settings/ui/SettingsWindow.h"
#include "smartedits/SmartEditStore.h"
#include "speech/AudioInputDevices.h"
#include "speech/SharedModelStore.h"
#include "store/ClinicianProfileStore.h"
#include "store/DictationHistoryStore.h"
#include "store/SessionRecoveryFile.h"
#include "workspace/DocumentWorkflow.h"
#include "workspace/EvidenceSearchWorkflow.h"
#include "workspace/IntentDetectionRun.h"
#include "workspace/KeptAsideNotice.h"
#include "workspace/PdfImport.h"
#include "workspace/SessionRecovery.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/WorkspaceServices.h"
#include "workspace/ui/CloudConsentSheet.h"
#include "workspace/ui/ConfirmationBox.h"
#include "workspace/ui/DrugListNotice.h"
#include "workspace/ui/MainWindow.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/UnreadableSettingsNotice.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QSessionManager>

namespace vantrel {

// Builds the application's one session and the services around it, then opens windows that all
// work on those same objects. A window never reaches the services directly: it gets a set of
// closures from workspaceCommands, which pass each user action to the controller, a workflow or
// the settings window. The constructor only wires things up; start must follow to recover an open
// session and show the first window. Later launches arrive through openLaunch, which brings an
// existing window forward. Because the closures hold raw pointers, the destructor removes windows
// before services, and services before the session.
ApplicationShell::ApplicationShell(Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_session(new SessionStore(settings, Clock::system(), this)),
      m_updater(new UpdaterViewModel(nullptr, this)) {
    AccessibleTree::install();
    // Session, services and recovery are all given this same shared history, so a saved note is
    // seen by each of them.
    m_session->setHistoryTarget(&DictationHistoryStore::shared());
    // The fields not set below keep their defaults: the services then use the platform's audio
    // input and make their own local model and tagger, and plain http to the research service
    // stays refused.
    WorkspaceServices::Dependencies dependencies;
    dependencies.session = m_session;
    dependencies.settings = &settings;
    dependencies.history = &DictationHistoryStore::shared();
    dependencies.voiceCommands = &VoiceCommandStore::shared();
    dependencies.textReplacements = &TextReplacementStore::shared();
    dependencies.smartEdits = &SmartEditStore::shared();
    dependencies.speechModel = SharedModelStore::parakeetModelLoader(settings);
    dependencies.clinicianProfile = &ClinicianProfileStore::shared();
    dependencies.openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // Given a parent for ownership, yet deleted by hand in the destructor, where the order
    // matters.
    m_services = new WorkspaceServices(std::move(dependencies), this);
    m_recoveryFile = new SessionRecoveryFile(HistoryCrypto(), this);
    // The recovery works on the session and the recovery file by reference, so both are made
    // before it and destroyed after it.
    m_recovery = new SessionRecovery(*m_session, *m_recoveryFile, DictationHistoryStore::shared(), this);
    // After the history's own last save, connected when it was made.
    connect(qApp, &QCoreApplication::aboutToQuit, m_recovery, &SessionRecovery::finish);
    // The parent window is looked up when the question comes up, so the sheet appears over
    // whichever window the clinician is using then. The answer travels back through the callback.
    m_services->cloudConsent().setSheet(
        [](const CloudConsent::Question& question, std::function<void(CloudConsent::Answer)> answer) {
            askCloudConsent(QApplication::activeWindow(), question, std::move(answer));
        });
}

// Left to QObject, the children would be deleted in the order they were made, so the session would
// go before the services, whose destructor still calls it. The explicit deletes put that right,
// and the session itself is left to the base class.
ApplicationShell::~ApplicationShell() {
    // Windows still open hold the workspace's commands, which reach into the services.
    for (const QPointer<MainWindow>& window : std::as_const(m_windows))
        delete window.data();
    // The settings window has no parent and holds pointers to stores inside the services. If it
    // has been closed, the pointer is null and the delete does nothing.
    delete m_settingsWindow.data();
    // The recovery follows the session, and the services drive it, so they go before it.
    delete m_recovery;
    // Deleted after the recovery, which holds a reference to it.
    delete m_recoveryFile;
    // This destructor cancels the session's workflows and clears its probes, which needs the
    // session to be alive still.
    delete m_services;
}

// Meant to be called once, since a second call would connect the signals twice. The quit routes
// are in place before recovery and before the first window, so an early end of the session is
// still handled. The notices come last because they need a window to appear over.
void ApplicationShell::start() {
    applyAppIcon();
    // A session ended from outside goes the way of Quit: a recording is stopped and saved, a typed note saved.
    m_terminationSignals = std::make_unique<TerminationSignals>(this, [this](int) { quit(); });
    // Logging out under a session manager: save now, the session may end the process without closing windows.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { m_session->saveUnsavedNote(); });
    // A session left open by a process that died comes back into the window about to open.
    m_recovery->start();
    // The window is kept in a local variable, as the notices below are tied to this first one.
    MainWindow* window = openMainWindow();
    window->raise();
    window->activateWindow();
    // Lists read while starting were found before any window could say so; later ones are told at once.
    if (!m_settings.keptAside().isEmpty())
        showKeptAsideNotice();
    connect(&m_settings, &Settings::listUnreadable, this, &ApplicationShell::showKeptAsideNotice);
    tellWhenTheDrugListDidNotRead(window);
    tellWhenTheSettingsDidNotRead(m_settings, window);
}

void ApplicationShell::showKeptAsideNotice() {
    // One box serves all reports. While it is open, a further unreadable list only updates its
    // text, so boxes don't pile up; once closed it is deleted and the next report makes a new one.
    if (!m_keptAsideNotice) {
        m_keptAsideNotice = new QMessageBox(QMessageBox::Warning, KeptAsideNotice::title(), KeptAsideNotice::title(),
                                            QMessageBox::Ok, QApplication::activeWindow());
        m_keptAsideNotice->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Set on every call, outside the test above, so an open box also shows the full current list.
    m_keptAsideNotice->setInformativeText(KeptAsideNotice::text(m_settings.keptAside(), m_settings.fileName()));
    // open() returns at once, so the notice doesn't hold up the start or the settings code that
    // reported the list.
    m_keptAsideNotice->open();
}

void ApplicationShell::raiseMainWindow() {
    // A closed window leaves a null entry, because the list holds QPointers. With windows A and B
    // opened and B closed, the list is A, null; after this line it is A alone, and last() is a
    // live window.
    m_windows.removeAll(nullptr);
    MainWindow* window = m_windows.isEmpty() ? openMainWindow() : m_windows.last().data();
    // showNormal also brings back a minimized window, which raise alone would not do.
    window->showNormal();
    window->raise();
    window->activateWindow();
    log::printDebugLine(QStringLiteral("Main window raised for another launch"));
}

void ApplicationShell::openLaunch(const QStringList& arguments) {
    bool signedIn = false;
    // acceptCallback stands on the left of ||, so it sees every argument even after one was
    // accepted. With the operands swapped, the first success would skip the rest.
    for (const QString& argument : arguments)
        signedIn = m_services->researchSignIn().acceptCallback(argument) || signedIn;
    // The settings window comes forward only if a sign-in was just completed and that window is
    // open, as the clinician then most likely started from there. Any other launch raises a main
    // window.
    if (!signedIn || !m_settingsWindow)
        return raiseMainWindow();
    m_settingsWindow->showNormal();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void ApplicationShell::quit() {
    // Each main window saves before it closes (a recording first stops); the last one closed ends the application.
    QApplication::closeAllWindows();
}

// Called once for each main window. The closures hold raw pointers and references into the
// services, which is sound only because the destructor deletes the windows first. `services` is a
// local copy of the pointer, so most closures don't need to capture the shell.
WorkspaceView::Commands ApplicationShell::workspaceCommands() {
    DictationController& controller = m_services->controller();
    WorkspaceServices* services = m_services;
    WorkspaceView::Commands commands;
    // Recording starts through the services and not the controller, because the guard against a
    // second start sits there. Stopping needs no such guard and goes straight to the controller.
    commands.startRecording = [services](WorkspaceView::Done done) { services->startRecording(std::move(done)); };
    commands.stopRecording = [&controller](WorkspaceView::Done done) { controller.stop(std::move(done)); };
    commands.startCommandMic = [&controller](WorkspaceView::Done done) { controller.startCommandMic(std::move(done)); };
    commands.stopCommandMic = [&controller](WorkspaceView::Done done) { controller.stopCommandMic(std::move(done)); };
    commands.runOrCancelNoteCommand = [services](LineEditSurface* edits) {
        services->noteCommands().runOrCancel(edits);
    };
    // A pointer to the runner's own pending edit, so every window shows the same one.
    commands.pendingLineEdit = &services->noteCommands().pendingLineEdit();
    commands.prepareSpeechProvider = [&controller](WorkspaceView::Done done) {
        controller.prepareProvider(std::move(done));
    };
    commands.hasSpeechProvider = [&controller] { return controller.hasProvider(); };
    commands.applySpeechStartupStatus = [&controller] { controller.applyStartupStatus(); };
    commands.importAudio = [&controller](const QString& filePath) { controller.importAudio(filePath); };
    commands.importPdf = [services](const QString& filePath, std::function<void(const std::optional<QString>&)> done) {
        services->pdfImport().start(filePath, std::move(done));
    };
    commands.syncPromptSelection = [services] { services->syncPromptSelection(); };
    commands.startEnhance = [services] { services->enhanceRun().start(); };
    commands.sendRefusedWithPatternOnlyRedaction = [services] { services->sendRefusedWithPatternOnlyRedaction(); };
    commands.sendRefusedWithNameLikeWordsHidden = [services] { services->sendRefusedWithNameLikeWordsHidden(); };
    commands.prepareLocalLLM = [services](WorkspaceView::Done done) { services->prepareLocalModel(std::move(done)); };
    commands.unloadLocalLLM = [services] { services->unloadLocalModel(); };
    commands.localLLMDownloadQuestion = [services] { return services->localModelDownloadQuestion(); };
    commands.actionLibrary = &services->actions();
    commands.suggestions.generateDocument = [services](const DetectedIntent& intent) {
        return services->documents().generateDocument(intent);
    };
    commands.suggestions.downloadIntentModel = [services] { return services->intentDetection().downloadIntentModel(); };
    // A factory is made per window, so each window gets its own chips and popover.
    commands.suggestions.evidenceChip = evidenceChipFactory();
    // Unlike the closures, this is a plain value, fixed when the window's commands are built. A
    // window opened after a settings change gets the new size.
    commands.suggestions.modelDownloadSize = LocalModelSpec::utilityModel(m_settings).downloadSize;
    commands.confirm = [](const Confirmation& confirmation, std::function<void()> proceed) {
        // May be null when no window of the application is active, which the cast below passes on
        // as null.
        QWidget* over = QApplication::activeWindow();
        // A question of the workbench (Clear's, say) may leave its button disabled: the note takes the keyboard.
        const auto* main = qobject_cast<MainWindow*>(over);
        // Only a main window has a note to take the keyboard. Over the settings window the cast
        // gives null, and no such widget is passed.
        ConfirmationBox::open(confirmation, std::move(proceed), over,
                              main ? main->workspace()->notePanel()->currentEditor() : nullptr);
    };
    // showSettings creates the window when there is none, so a tab can be opened directly from any
    // window.
    commands.openSettings = [this](const QString& tab) { showSettings()->showTab(tab); };
    commands.openMail = [this](const QUrl& url, std::function<void(bool)> done) {
        openMailDraft(url, this, std::move(done));
    };
    commands.tell = [](const QString& message) {
        // The box is not held anywhere: it deletes itself when closed, and open() doesn't block
        // the caller. It needs no member, since two messages may be shown side by side.
        auto* notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vantrel"), message, QMessageBox::Ok,
                                       QApplication::activeWindow());
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->open();
    };
    commands.smartEdits = services->smartEdits();
    commands.promptLibrary = [services] { return services->prompts().items(); };
    commands.recovery = m_recovery;
    commands.contextCart = &services->contextCart();
    return commands;
}

std::function<QWidget*(const DetectedIntent&, QWidget*)> ApplicationShell::evidenceChipFactory() {
    WorkspaceServices* services = m_services;
    EvidenceChips::Actions run;
    // A chip's own search goes through the request's document, which for a literature review is its search.
    run.search = [services](const DetectedIntent& intent) { services->documents().generateDocument(intent); };
    // A question typed by the clinician goes directly to the evidence search, because
    // generateDocument takes only the intent and has no place for it.
    run.searchWith = [services](const DetectedIntent& intent, const QString& question) {
        services->evidenceSearch().run(intent, question);
    };
    run.openSettings = [this](const QString& tab) { showSettings()->showTab(tab); };
    run.dismiss = [services](const QUuid& intentId) { services->evidenceSearch().dismiss(intentId); };
    const auto lookup = [services](const QString& kind) { return services->actions().enabledAction(kind); };
    // The host is worked out anew at each use, so a changed setting shows up in existing chips.
    // The value is trimmed first, and text that QUrl finds no host in, such as an empty value or a
    // bare word without a scheme, gives the general wording.
    const auto host = [&settings = m_settings] {
        const QString host = QUrl(settings.value(SettingsKeys::researchMcpBaseUrl).trimmed()).host();
        return host.isEmpty() ? QStringLiteral("the research service") : host;
    };
    // One set of chips, with its one open popover, per window.
    auto chips = std::make_shared<EvidenceChips>(services->contextCart(), lookup, std::move(run), host);
    // The shared pointer keeps the chips alive as long as any copy of this factory. It can't be a
    // unique_ptr, because std::function needs a callable that can be copied.
    return
        [chips](const DetectedIntent& intent, QWidget* parent) -> QWidget* { return chips->makeChip(intent, parent); };
}

MainWindow* ApplicationShell::openMainWindow() {
    // Created without a parent, so it is a top-level window. The shell keeps track of it through
    // m_windows and deletes it if it is still open at the end.
    auto* window =
        new MainWindow(m_settings, *m_updater, *m_session, workspaceCommands(), &DictationHistoryStore::shared());
    // Windows closed since the last call are dropped here, so the list doesn't grow with each
    // window opened and closed. The new one goes at the end, where raiseMainWindow looks for it.
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    // A window asks for another one by signal, which runs this same method, so every window gets
    // the same wiring. The returned pointer is ignored in that case.
    connect(window, &MainWindow::newWindowRequested, this, &ApplicationShell::openMainWindow);
    connect(window, &MainWindow::settingsRequested, this, &ApplicationShell::showSettings);
    window->show();
    return window;
}

SettingsWindow* ApplicationShell::showSettings() {
    // There is at most one settings window. It deletes itself on closing, which sets the pointer
    // back to null, so the next request builds a new one with current dependencies.
    if (!m_settingsWindow) {
        SettingsWindow::Dependencies dependencies;
        dependencies.session = m_session;
        dependencies.settings = &m_settings;
        dependencies.voiceCommands = &VoiceCommandStore::shared();
        dependencies.textReplacements = &TextReplacementStore::shared();
        dependencies.clinicianProfile = &ClinicianProfileStore::shared();
        dependencies.researchSignIn = &m_services->researchSignIn();
        dependencies.prompts = &m_services->prompts();
        dependencies.actions = &m_services->actions();
        dependencies.promptGallery = &PromptGalleryService::shared();
        dependencies.smartEdits = m_services->smartEdits();
        // The devices are listed when the window asks, so a microphone plugged in after it opened
        // can be found by asking again.
        dependencies.listInputDevices = [] {
            QStringList names;
            for (const AudioInputDevices::Device& device : AudioInputDevices::list())
                names.append(device.name);
            return names;
        };
        // Passed as a function because the model can be downloaded or removed while the window is
        // open.
        dependencies.systemModelAvailability = [this] { return systemModelAvailability(); };
        m_settingsWindow = new SettingsWindow(std::move(dependencies));
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
        returnFocusWhenClosed(m_settingsWindow);
    }
    // Runs for a new and for an existing window alike, so a request while it lies behind others
    // brings it to the front.
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}

SystemLanguageModel::Availability ApplicationShell::systemModelAvailability() const {
    // The spec comes from the current settings, so the answer is about the model in use now.
    return m_services->localModels().systemModelAvailability(LocalModelSpec::utilityModel(m_settings));
}

void applyAppIcon() {
    // A missing or unreadable icon is logged and otherwise ignored: the application starts with
    // the icon it already had.
    const std::optional<QString> path = appIconPath();
    if (!path) {
        log::printDebugLine(QStringLiteral("AppIcon: no resource found"));
        return;
    }
    // Decoded into a QImage first, so a damaged file shows up as a null image and is not set as an
    // empty icon.
    const QImage image(*path);
    if (image.isNull()) {
        log::printDebugLine(QStringLiteral("AppIcon: failed to decode ") + *path);
        return;
    }
    // This sets the default for all windows that have no icon of their own, which is why start
    // calls it before opening any.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    log::printDebugLine(QStringLiteral("AppIcon: applied from ") + QFileInfo(*path).fileName());
}

} // namespace vantrel
