// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/MainWindow.h"

#include "core/Settings.h"
#include "platform/ui/ScreenFit.h"
#include "smartedits/SmartEditStore.h"
#include "store/DictationHistoryStore.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/VersionInfo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace vantrel {

// `commands.smartEdits` is read in the initialiser list because `commands` is moved into the
// workspace further down and must not be read after that.
MainWindow::MainWindow(Settings& settings, UpdaterViewModel& updater, SessionStore& session,
                       WorkspaceView::Commands commands, DictationHistoryStore* history, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_updater(updater), m_history(history),
      m_smartEdits(commands.smartEdits) {
    // An accepted close deletes the window, so callbacks that may run later hold it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(versionLabel());
    setMinimumSize(720, 480);
    keepWithinScreen(this, QSize(1100, 760));

    m_workspace = new WorkspaceView(session, settings, std::move(commands), history, this);
    setCentralWidget(m_workspace);

    // Comes before the connections below, whose handlers use the two actions created in it.
    buildMenus();
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        // The signal covers every setting; other keys do not concern the menu.
        if (key == SettingsKeys::editorShowLineNumbers.name)
            syncShowLineNumbers();
    });
    connect(&m_updater, &UpdaterViewModel::canCheckForUpdatesChanged, this, &MainWindow::syncCheckForUpdates);
}

void MainWindow::buildMenus() {
    // The desktop's habits: Quit in File, Settings in Edit, About and updates in Help.
    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* newWindow = fileMenu->addAction(tr("New Window"));
    newWindow->setShortcut(QKeySequence::New);
    // The window only announces the wish, as it does for Settings; whoever created it has to
    // connect these signals and act on them.
    connect(newWindow, &QAction::triggered, this, &MainWindow::newWindowRequested);
    QAction* closeWindow = fileMenu->addAction(tr("Close Window"));
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W)); // the generic binding here is Ctrl+F4
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    fileMenu->addSeparator();
    QAction* quitAction = fileMenu->addAction(tr("Quit"));
    quitAction->setObjectName(QStringLiteral("quit"));
    quitAction->setShortcut(QKeySequence::Quit);
    // Quitting closes the windows, so closeEvent() gets its chance to end the session and ask
    // about unsaved changes.
    connect(quitAction, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu* editMenu = menuBar()->addMenu(tr("&Edit"));
    QAction* settingsAction = editMenu->addAction(tr("Settings\u2026"));
    settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    m_showLineNumbers = viewMenu->addAction(QStringLiteral("Show Line Numbers"));
    m_showLineNumbers->setObjectName(QStringLiteral("showLineNumbers"));
    m_showLineNumbers->setCheckable(true);
    // Ctrl+Alt+L locks the screen on common Linux desktops.
    m_showLineNumbers->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    // Brings the action to the stored value before toggled() is connected, so starting up writes
    // nothing to the settings.
    syncShowLineNumbers();
    connect(m_showLineNumbers, &QAction::toggled, this,
            [this](bool on) { m_settings.setValue(SettingsKeys::editorShowLineNumbers, on); });

    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    m_checkForUpdates = helpMenu->addAction(QStringLiteral("Check for Updates\u2026"));
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    connect(m_checkForUpdates, &QAction::triggered, &m_updater, &UpdaterViewModel::checkForUpdates);
    syncCheckForUpdates();
    QAction* about = helpMenu->addAction(tr("About Vantrel"));
    about->setObjectName(QStringLiteral("about"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

// The text is shown as HTML, so each inserted value is escaped. The three values go into a single
// arg() call, which fills all places in one pass: a "%2" inside the first value would stay as it
// is. Without a git description its line is left out.
QString MainWindow::aboutText() {
    QString text = QStringLiteral("<b>%1</b><br>Version %2 (build %3)")
                       .arg(versionLabel().toHtmlEscaped(), appVersion().toHtmlEscaped(), appBuild().toHtmlEscaped());
    if (const std::optional<QString> described = gitDescribe())
        text += QStringLiteral("<br>") + described->toHtmlEscaped();
    return text + QStringLiteral("<br><br>Dictation into clinical notes, with speech recognised on this computer.");
}

void MainWindow::showAbout() {
    // Opened, not run in a loop of its own, so the window goes on updating behind it.
    auto* box = new QMessageBox(QMessageBox::Information, tr("About Vantrel"), aboutText(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->open();
}

// A close is refused until the session has ended and nothing unsaved remains, or the user has
// chosen to lose it. `m_closing` marks an attempt under way, which may last beyond this call;
// `m_readyToClose` marks that the checks are done, so the close() that follows passes straight
// through.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_readyToClose) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // Another close request while the recording is being stopped, or while the question is open,
    // starts no second round.
    if (m_closing)
        return;
    m_closing = true;
    // Nothing to stop: the step runs at once and the window closes now. Otherwise it closes itself once
    // the recording is stopped and saved.
    auto stillInside = std::make_shared<bool>(true);
    // Both flags are shared, not local, because the callback may run after this function has
    // returned.
    auto finishedAtOnce = std::make_shared<bool>(false);
    // The callback can run in two ways. If it is called before endSessionThen() returns,
    // `stillInside` is still true and it only sets `finishedAtOnce`, leaving the rest to the code
    // below. If it is called later, `stillInside` is false and it carries on through
    // closeUnlessSessionsWouldBeLost(), provided the window still exists.
    m_workspace->actions().endSessionThen([self = QPointer<MainWindow>(this), stillInside, finishedAtOnce] {
        if (*stillInside) {
            *finishedAtOnce = true;
            return;
        }
        if (self)
            self->closeUnlessSessionsWouldBeLost();
    });
    *stillInside = false;
    // The event stays ignored and `m_closing` stays set until the later callback takes over.
    if (!*finishedAtOnce)
        return;
    if (sessionsWouldBeLost()) {
        askBeforeLosingSessions();
        return;
    }
    m_closing = false;
    // Takes back the ignore() above, which is what lets this same event close the window.
    event->accept();
    QMainWindow::closeEvent(event);
}

// Either store may be absent, and then has no document to ask. The history comes first, so the
// warning takes its cause from the sessions when both hold unsaved changes.
QList<SealedDocument*> MainWindow::unsavedDocuments() const {
    QList<SealedDocument*> unsaved;
    for (SealedDocument* document :
         {m_history ? &m_history->document() : nullptr, m_smartEdits ? &m_smartEdits->document() : nullptr})
        if (document && document->holdsUnsavedChanges())
            unsaved.append(document);
    return unsaved;
}

// Counts unsaved SmartEdit changes too, not just sessions.
bool MainWindow::sessionsWouldBeLost() const { return !unsavedDocuments().isEmpty(); }

void MainWindow::closeUnlessSessionsWouldBeLost() {
    if (sessionsWouldBeLost())
        return askBeforeLosingSessions();
    // Must be set before close(): `m_closing` is still true here, and closeEvent() would otherwise
    // ignore the event.
    m_readyToClose = true;
    close();
}

// Call only while something is unsaved, as both callers check first: the list's first document is
// used without a test for an empty list.
void MainWindow::askBeforeLosingSessions() {
    // Opened, not run in a loop of its own: the answer comes back through finished().
    const QList<SealedDocument*> unsaved = unsavedDocuments();
    const bool sessions = m_history && unsaved.contains(&m_history->document());
    const bool smartEdits = m_smartEdits && unsaved.contains(&m_smartEdits->document());
    const QString what = sessions && smartEdits ? tr("Some sessions and SmartEdit changes")
                         : sessions             ? tr("Some sessions")
                                                : tr("Some SmartEdit changes");
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Changes not saved"),
                                what + tr(" of this run are not saved on disk."), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("unsavedSessionsBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    const SealedDocument& first = *unsaved.first();
    // One cause is given, from the first unsaved document: why it could not be opened, else why it
    // is read-only, else why the last save failed. If none is known, the text starts with the
    // warning itself.
    const std::optional<QString> cause = first.loadFailure()      ? first.openingFailure()
                                         : first.readOnlyNotice() ? first.readOnlyNotice()
                                                                  : first.saveFailure();
    box->setInformativeText(
        (cause ? *cause + u' ' : QString()) +
        tr("If you quit now, they are lost. Keep the window open to retry saving from the Workbench's banner."));
    QPushButton* quit = box->addButton(tr("Quit Anyway"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(tr("Keep the Window"), QMessageBox::RejectRole);
    // Both Enter and Escape keep the window, so losing the changes takes a deliberate choice.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // `m_closing` is cleared whatever the answer, or a window that was kept could never be closed
    // again. The clicked button is compared because the box uses buttons of its own, not standard
    // ones. Only Quit Anyway sets `m_readyToClose`, with which the next closeEvent() skips the
    // checks.
    connect(box, &QMessageBox::finished, this, [this, box, quit] {
        m_closing = false;
        if (box->clickedButton() != quit)
            return;
        m_readyToClose = true;
        close();
    });
    box->open();
}

void MainWindow::syncShowLineNumbers() {
    // Without the blocker, setChecked() would emit toggled(), which writes the value straight back
    // to the settings it has just come from.
    const QSignalBlocker blocker(m_showLineNumbers);
    m_showLineNumbers->setChecked(m_settings.value(SettingsKeys::editorShowLineNumbers));
}

void MainWindow::syncCheckForUpdates() { m_checkForUpdates->setEnabled(m_updater.canCheckForUpdates()); }

} // namespace vantrel
