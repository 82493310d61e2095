// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "editor/ui/MarkdownRenderToggle.h"
#include "editor/ui/MarkdownRenderedView.h"
#include "editor/ui/NativeTextEditor.h"
#include "enhance/CloudBoundText.h"
#include "enhance/ui/EnhanceProgressChip.h"
#include "enhance/ui/StreamingNoteView.h"
#include "evidence/ContextCart.h"
#include "evidence/ui/ContextCartPanel.h"
#include "platform/SystemFacts.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "support/DebugMessages.h"
#include "support/PdfFixtures.h"
#include "support/SessionEndings.h"
#include "support/ShownText.h"
#include "workspace/PdfImport.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/WorkspaceActions.h"
#include "workspace/ui/DiagnosticsPanel.h"
#include "workspace/ui/HighlightedTranscriptView.h"
#include "workspace/ui/MainWindow.h"
#include "workspace/ui/ModelBanner.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/NoteStatusLine.h"
#include "workspace/ui/PromptPicker.h"
#include "workspace/ui/VersionBar.h"
#include "workspace/ui/WaveformStrip.h"
#include "workspace/ui/WorkbenchToolbar.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;
using Action = WorkbenchToolbar::Action;

// Tests drive a WorkspaceView, and in one case a MainWindow, through its buttons, its keys and the
// SessionStore it shows, then check the widgets, the session and the commands that were called.
// The Fixture supplies the session and a set of Commands that count calls, park callbacks or give
// a preset answer, so nothing is recorded, mailed or enhanced for real. Views redraw on a later
// turn of the event loop, so a test sets a session field, lets events run, and then reads the
// widgets. The Fixture has to be declared before the view, because the commands point back into
// it.
Q_DECLARE_METATYPE(vantrel::ModelPrepState)

namespace {

// Keeps each snapshot in the order it arrives, repeats included, so saved.size() counts how often
// something was saved and not how many different items there are. The item goes back to the caller
// unchanged.
class RecordingHistory final : public HistorySnapshotTarget {
public:
    QList<DictationHistoryItem> saved;
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        saved.append(item);
        return item;
    }
};

// Gives each version a fresh random id, so two calls with the same title and body still make two
// different versions. A test has to keep the returned value if it wants to find the version's chip
// or remove button by id later.
TranscriptVersion version(const QString& title, const QString& body) {
    return {QUuid::createUuid(), title, body, std::nullopt, QDateTime::currentDateTimeUtc(), std::nullopt};
}

/// The views over the session refresh on the next turn of the event loop after a field they show changed.
void letViewsRefresh() { QCoreApplication::processEvents(); }

/// A session and a workspace over it whose recording steps finish only when the test says so.
struct Fixture {
    // Comes first because members are built in this order and destroyed in reverse: the directory
    // exists before the settings file is placed in it, and outlasts the settings and the session
    // that use them.
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("s.conf"))};
    SessionStore session{settings};
    RecordingHistory history;
    int starts = 0;
    int stops = 0;
    int enhances = 0;
    // The same task that startEnhance hands to the session, kept here so that a test can see
    // whether a press of the Stop button reached it.
    Task enhanceTask;
    // Callbacks of recording starts that have not finished. A test ends the oldest start with
    // pending.takeFirst()(), and until then the view has to treat the start as under way.
    QList<WorkspaceView::Done> pending;
    QString lastQuestion;
    bool lastWasDestructive = false;
    // The answer given to the next question. With false the question is still noted in
    // lastQuestion, but the step that was asked about does not run.
    bool confirmAnswer = true;
    QList<QUrl> opened;
    // What openMail reports back through its callback. The address is added to opened either way,
    // so opened counts attempts and not mails that a program took.
    bool mailClientPresent = true;
    QStringList told;

    // The lambdas hold this, so the Fixture must outlive each view built from the result. The
    // result is a copy: a test may replace or add single commands before it builds its view, while
    // the untouched ones go on counting in the same Fixture.
    WorkspaceView::Commands commands() {
        WorkspaceView::Commands c;
        // Counts the start and parks its callback without turning recording on. The time between
        // the press and the running microphone thus lasts as long as a test needs.
        c.startRecording = [this](WorkspaceView::Done done) {
            ++starts;
            pending.append(std::move(done));
        };
        // Unlike a start, a stop finishes within the call. The recording flag goes off before done
        // runs, so whatever waits for the stop finds the session already stopped.
        c.stopRecording = [this](WorkspaceView::Done done) {
            ++stops;
            session.setIsRecording(false);
            done();
        };
        c.hasSpeechProvider = [] { return false; };
        // Registers the task with the session under the enhance workflow, which is how a later
        // cancel in the view can find it. The enhancing flag stays on after a cancel until the
        // test clears it, as no real work is there to end.
        c.startEnhance = [this] {
            ++enhances;
            enhanceTask = Task::start();
            session.setTask(SessionStore::Workflow::enhance, enhanceTask);
            session.setIsEnhancing(true);
        };
        // Answers within the call, so the confirmed step has already run, or been dropped, when
        // the click that asked returns.
        c.confirm = [this](const Confirmation& confirmation, std::function<void()> proceed) {
            lastQuestion = confirmation.question;
            lastWasDestructive = confirmation.destructive;
            if (confirmAnswer)
                proceed();
        };
        c.openMail = [this](const QUrl& url, std::function<void(bool)> done) {
            opened.append(url);
            done(mailClientPresent);
        };
        c.tell = [this](const QString& message) { told.append(message); };
        return c;
    }

    // Snapshots that the session saves land in history.saved from here on, which lets the tests
    // count them.
    Fixture() { session.setHistoryTarget(&history); }
};

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Tests share no session or view; the system clipboard is shared,
// so a test that relies on its content has to set or clear it first.
class TestWorkspaceView : public QObject {
    Q_OBJECT

    static ContextCartPanel* visibleCart(const WorkspaceView& view) {
        // findChildren also returns hidden panels, so the first one that is visible is taken. A
        // widget counts as visible only while its window is shown, so the view must be shown
        // first; with no cart open the result is null.
        for (ContextCartPanel* panel : view.findChildren<ContextCartPanel*>())
            if (panel->isVisible())
                return panel;
        return nullptr;
    }

    /// Opens the window's cart and its "Add a PDF file" picker.
    static QFileDialog* openPdfPicker(WorkspaceView& view) {
        view.toolbar()->button(Action::contextCart)->click();
        ContextCartPanel* cart = visibleCart(view);
        if (!cart)
            return nullptr;
        cart->pdfButton()->click();
        // Searching from this view's own top-level window keeps two windows' pickers apart. The
        // click must return with the dialog already created and open, not wait for an answer, or
        // the test could not go on to fill it in.
        return view.window()->findChild<QFileDialog*>();
    }

private Q_SLOTS:
    void initTestCase() {
        // Swallows the printed log lines for the whole run, so the test output holds the results
        // alone.
        log::setPrintSinkForTesting([](const QString&) {});
    }

    // A -1 marks what a row leaves unchecked: the bar is read only while preparing, and its value
    // only when the maximum is above 0.
    void bannerFollowsThePreparationState_data() {
        QTest::addColumn<ModelPrepState>("state");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("maximum"); // 0: a moving bar
        QTest::addColumn<int>("value");
        QTest::newRow("idle") << ModelPrepState::idle() << false << -1 << -1;
        QTest::newRow("ready") << ModelPrepState::ready() << false << -1 << -1;
        // No fraction is known, so the bar's maximum is 0, which Qt draws as a busy bar without a
        // percentage. Its value means nothing then and is not compared.
        QTest::newRow("preparing, unknown")
            << ModelPrepState::preparing(std::nullopt, "Preparing speech model\u2026") << true << 0 << -1;
        QTest::newRow("preparing, half") << ModelPrepState::preparing(0.5, "Downloading") << true << 1000 << 500;
        // The fraction is clamped before it is scaled to the bar's 1000 steps: 1.3 gives 1000, not
        // 1300, and in the next row -0.2 gives 0, not -200.
        QTest::newRow("above one is full") << ModelPrepState::preparing(1.3, "x") << true << 1000 << 1000;
        QTest::newRow("below zero is empty") << ModelPrepState::preparing(-0.2, "x") << true << 1000 << 0;
        QTest::newRow("failed") << ModelPrepState::failed("Couldn't prepare the speech model.") << true << -1 << -1;
    }
    void bannerFollowsThePreparationState() {
        QFETCH(ModelPrepState, state);
        QFETCH(bool, visible);
        QFETCH(int, maximum);
        QFETCH(int, value);
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        // Shown before the state changes, since isVisible is false for each child of a hidden
        // window and the rows that expect a visible banner would fail.
        view.show();
        f.session.setModelPrepState(state);
        letViewsRefresh();
        ModelBanner* banner = view.speechModelBanner();
        QCOMPARE(banner->isVisible(), visible);
        // There are two banners of the same kind. The speech model's state must not open the one
        // for the local model.
        QVERIFY(!view.localModelBanner()->isVisible());
        if (state.kind == ModelPrepState::Kind::preparing) {
            QVERIFY(banner->stopButton()->isVisible());
            QCOMPARE(banner->label()->text(), state.text);
            QCOMPARE(banner->progressBar()->maximum(), maximum);
            if (maximum > 0)
                QCOMPARE(banner->progressBar()->value(), value);
        }
        // A failure puts its text in message(), where preparing uses label(), and offers Retry
        // where preparing offers Stop.
        if (state.kind == ModelPrepState::Kind::failed) {
            QVERIFY(banner->retryButton()->isVisible());
            QCOMPARE(banner->message()->text(), state.text);
        }
        // The toolbar reads the same state: Record only once the model is ready.
        QCOMPARE(view.toolbar()->button(Action::record)->isEnabled(), state.kind == ModelPrepState::Kind::ready);
    }

    // The cart is a window of its own, so no layout carries it along when the button moves. It has
    // to be placed again each time, which this test provokes by opening a banner above the
    // toolbar.
    void theOpenCartFollowsItsButtonWithinTheScreen() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QToolButton* button = view.toolbar()->button(Action::contextCart);
        button->click();
        ContextCartPanel* cartPanel = visibleCart(view);
        QVERIFY(cartPanel);
        QWidget* cart = cartPanel->window();
        // The cart's y is in screen coordinates, so the button's lower edge is mapped to the
        // screen too. It is worked out afresh on each call, because the button moves during the
        // test.
        const auto underTheButton = [button] { return button->mapToGlobal(QPoint(0, button->height())).y(); };
        QCOMPARE(cart->y(), underTheButton());
        const int before = underTheButton();

        // A banner above the toolbar moves the button down while the cart is open.
        f.session.setModelPrepState(ModelPrepState::failed(QStringLiteral("Couldn't prepare the speech model.")));
        QTRY_VERIFY(view.speechModelBanner()->isVisible());
        // The three waits follow the order of events: the banner appears, the layout pushes the
        // button down, and the cart catches up. Without the middle one, the last comparison could
        // pass on the old position before anything had moved.
        QTRY_VERIFY(underTheButton() > before);
        QTRY_COMPARE(cart->y(), underTheButton());
        QVERIFY(cart->geometry().bottom() <= button->screen()->availableGeometry().bottom());
    }

    void bannerStopCancelsAndRetryPreparesAgain() {
        Fixture f;
        int prepares = 0;
        WorkspaceView::Commands commands = f.commands();
        // Counts the call and drops its callback, so the preparation never reports an end and the
        // "Retrying…" state set by the button is still there to compare.
        commands.prepareSpeechProvider = [&](WorkspaceView::Done) { ++prepares; };
        WorkspaceView view(f.session, f.settings, commands);
        const Task task = Task::start();
        f.session.setTask(SessionStore::Workflow::modelPrep, task);
        f.session.setModelPrepState(ModelPrepState::preparing(std::nullopt, "Preparing speech model\u2026"));
        // The view is not shown in this test. click() needs an enabled button, not a visible one,
        // and the stop must take effect without a turn of the event loop.
        view.speechModelBanner()->stopButton()->click();
        QVERIFY(task.isCancelled());
        QCOMPARE(test::debugMessages(f.session).count("Model download cancelled by user"), 1);
        // The state is the preparation's to change.
        QCOMPARE(f.session.modelPrepState().kind, ModelPrepState::Kind::preparing);

        f.session.setModelPrepState(ModelPrepState::failed("Download stopped."));
        view.speechModelBanner()->retryButton()->click();
        QCOMPARE(prepares, 1);
        // Retry itself puts the session back into preparing, with no fraction, so the failure text
        // is gone before the new preparation has reported anything.
        QCOMPARE(f.session.modelPrepState(), ModelPrepState::preparing(std::nullopt, QStringLiteral("Retrying\u2026")));
    }

    void failureBannerTakesItsOwnColours() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ModelBanner* banner = view.speechModelBanner();
        // The top inset of the banner shows only its own background.
        const auto background = [banner] { return banner->grab().toImage().pixelColor(banner->width() / 2, 3).name(); };
        f.session.setModelPrepState(ModelPrepState::preparing(0.5, "Downloading"));
        QTRY_COMPARE(background(), QStringLiteral("#e6f7f0"));
        f.session.setModelPrepState(ModelPrepState::failed("Couldn't prepare the speech model."));
        QTRY_COMPARE(background(), QStringLiteral("#fcf2e3"));
        // Going back to preparing checks that the failure colour is taken off again. A style that
        // was applied once and left in place would pass the first two comparisons and fail here.
        f.session.setModelPrepState(ModelPrepState::preparing(std::nullopt, "Retrying"));
        QTRY_COMPARE(background(), QStringLiteral("#e6f7f0"));
    }

    void aSecondRecordPressWhileStartingOpensNoSecondStream() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        f.session.setModelPrepState(ModelPrepState::ready());
        letViewsRefresh();
        QToolButton* record = view.toolbar()->button(Action::record);
        QCOMPARE(record->toolTip(), QStringLiteral("Record (Ctrl+Shift+Space)"));
        record->click();
        QVERIFY(record->isEnabled()); // it keeps the keyboard focus; the press is ignored
        record->click();
        // Goes past the button and calls the action itself, so the guard against a second start
        // must sit in the action and not in the button's enabled state. All three presses together
        // leave starts at 1.
        view.actions().toggleRecording(); // the shortcut reaching the action directly
        QCOMPARE(f.starts, 1);
        // The test now ends the start: the flag goes on, then the parked callback runs. After that
        // the same button means Stop, which the new tooltip and the next click confirm.
        f.session.setIsRecording(true);
        f.pending.takeFirst()();
        letViewsRefresh();
        QVERIFY(record->isEnabled());
        QCOMPARE(record->toolTip(), QStringLiteral("Stop (Ctrl+Shift+Space)"));
        record->click();
        QCOMPARE(f.stops, 1);
        QCOMPARE(f.starts, 1);
    }

    // Plain Space presses a focused button by Qt's own rule, while Ctrl+Shift+Space is the record
    // shortcut. With the focus on Record both could act on one key press, so each row has to count
    // exactly one start.
    void recordByKeyboardPressesOnceAndKeepsTheFocus_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Space") << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+Shift+Space") << (Qt::ControlModifier | Qt::ShiftModifier);
    }
    void recordByKeyboardPressesOnceAndKeepsTheFocus() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.resize(900, 700);
        view.show();
        // The window must be active, not just visible: keyboard focus and shortcuts depend on it,
        // and focusWidget() would not report the button otherwise.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        f.session.setModelPrepState(ModelPrepState::ready());
        letViewsRefresh();
        QToolButton* record = view.toolbar()->button(Action::record);
        record->setFocus();
        auto press = [&] {
            QTest::keyClick(record, Qt::Key_Space, modifiers);
            QTRY_VERIFY(!record->isDown()); // a press the button animates ends 100 ms later
            letViewsRefresh();
        };

        press();
        QCOMPARE(f.starts, 1);
        QCOMPARE(f.stops, 0);
        QCOMPARE(QApplication::focusWidget(), record);
        // The first start is still parked in pending, so this press must neither start again nor
        // be taken for a stop. The button must also stay enabled, since disabling it would move
        // the focus away.
        press(); // while the start is still under way
        QCOMPARE(f.starts, 1);
        QCOMPARE(f.stops, 0);
        QCOMPARE(QApplication::focusWidget(), record);

        f.session.setIsRecording(true);
        f.pending.takeFirst()();
        letViewsRefresh();
        press();
        QCOMPARE(f.stops, 1);
        QCOMPARE(f.starts, 1);
        QCOMPARE(QApplication::focusWidget(), record);
        QVERIFY(!view.contextCart());
    }

    // Sets up the awkward case: Record is disabled because the model is still downloading, while
    // Copy is enabled and has the focus. The shortcut then has no Record to run, and its Space
    // must not fall through to Copy as an ordinary press.
    void theRecordShortcutNeverPressesTheFocusedButton() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        f.session.setModelPrepState(ModelPrepState::preparing(std::nullopt, QStringLiteral("Downloading")));
        f.session.setTranscriptText(QStringLiteral("Seen today."));
        letViewsRefresh();
        QToolButton* copy = view.toolbar()->button(Action::copy);
        QVERIFY(copy->isEnabled());
        QVERIFY(!view.toolbar()->button(Action::record)->isEnabled());
        copy->setFocus();
        QTest::keyClick(copy, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        // An animated press fires its click when the button comes up again, a moment after the
        // key. Waiting until neither button is down makes sure that a wrong press has had its
        // effect before the checks below.
        QTRY_VERIFY(!copy->isDown() && !view.toolbar()->button(Action::record)->isDown());
        QCOMPARE(f.starts, 0);
        // Copying writes a "Copied" line to the session's debug messages, so its absence shows
        // that the button was not pressed.
        QVERIFY2(!test::debugMessages(f.session).join(u'\n').contains(QStringLiteral("Copied")),
                 "the shortcut pressed Copy");
        QCOMPARE(QApplication::focusWidget(), copy);
    }

    void theToolbarsNoteButtonsReachTheNote() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        QVERIFY(!view.toolbar()->button(Action::copy)->isEnabled());
        // The blank lines at both ends must not reach the clipboard, while the line break between
        // the two sentences must stay, as the comparison below shows.
        f.session.setTranscriptText(QStringLiteral("\n\nPatient seen today.\nPlan: review.\n\n"));
        QTRY_VERIFY(view.toolbar()->button(Action::copy)->isEnabled());
        view.toolbar()->button(Action::copy)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Patient seen today.\nPlan: review."));
        NoteStatusLine* status = view.notePanel()->statusLine();
        QCOMPARE(status->textLabel()->text(), WorkspaceActions::copiedMessage());

        view.toolbar()->button(Action::mail)->click();
        QCOMPARE(f.opened.size(), 1);
        QVERIFY(f.told.isEmpty());
        f.mailClientPresent = false;
        // The earlier Copy left the same text on the clipboard. Clearing it makes the later
        // comparison prove that the status line's own button copied the note.
        QGuiApplication::clipboard()->clear();
        view.toolbar()->button(Action::mail)->click();
        QVERIFY(!status->isHidden());
        QCOMPARE(status->textLabel()->text(), WorkspaceActions::noMailClientMessage());
        // With no mail program, the status line offers copying as the way out. Its button then
        // replaces the notice with the same message that the toolbar's Copy shows.
        status->stepButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Patient seen today.\nPlan: review."));
        QCOMPARE(status->textLabel()->text(), WorkspaceActions::copiedMessage());

        view.toolbar()->button(Action::save)->click();
        QCOMPARE(f.history.saved.size(), 1);
        QCOMPARE(status->textLabel()->text(), WorkspaceActions::savedMessage());
        // The text changes after the save, so Clear would lose words that are not in the history
        // and has to ask first. The Fixture answers yes within the call, so the transcript is
        // empty as soon as the click returns.
        f.session.setTranscriptText(QStringLiteral("Unsaved dictation"));
        QTRY_VERIFY(view.toolbar()->button(Action::clear)->isEnabled());
        view.toolbar()->button(Action::clear)->click();
        QVERIFY(!f.lastQuestion.isEmpty());
        QVERIFY(f.session.transcriptText().isEmpty());
    }

    // Pairs each of the three notices with each way to end a session that test::sessionEndings()
    // lists. The row name joins both, so a failure tells which pair broke.
    void noticesEndWithTheirSession_data() {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("ending");
        for (const char* notice : {"no mail program", "copied", "version deleted"})
            for (const QString& ending : test::sessionEndings())
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(notice, ending))) << notice << ending;
    }
    void noticesEndWithTheirSession() {
        QFETCH(QString, notice);
        QFETCH(QString, ending);
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        NoteStatusLine* status = view.notePanel()->statusLine();
        const TranscriptVersion letter = version("Letter", "Dear Dr Lee");
        f.session.setTranscriptText(QStringLiteral("First patient, seen today."));
        f.session.setVersions({letter});
        letViewsRefresh();
        f.mailClientPresent = false;
        // The three notices come from different steps but share one status line, and two of them
        // carry a button. "no mail program" is the fallback branch, so a new notice needs a branch
        // of its own here.
        if (notice == "copied")
            view.actions().copyCurrentVersion();
        else if (notice == "version deleted")
            view.notePanel()->versionBar()->removeButton(letter.id)->click();
        else
            view.actions().sendByMail();
        QVERIFY(status->isVisible());

        // The closure serves the ending that goes through the toolbar's Clear button. The call
        // must return true, or the session has not ended and the checks below would say nothing
        // about it.
        QVERIFY(test::endSession(f.session, ending, [&view] { view.toolbar()->button(Action::clear)->click(); }));
        letViewsRefresh();
        QVERIFY2(status->isHidden(), qPrintable(status->textLabel()->text()));
        // Nothing of the first session's steps reaches the next one.
        const QList<TranscriptVersion> versionsNow = f.session.versions();
        // click() works on a hidden button too, so this checks that the step behind it is gone and
        // not just out of sight. Otherwise the undo of a deletion could put one patient's letter
        // into the next session.
        status->stepButton()->click();
        QCOMPARE(f.session.versions(), versionsNow);
        QVERIFY(status->isHidden());
    }

    void versionBarSelectsAndDeletesWithTheHistorySaved() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        NotePanel* note = view.notePanel();
        // chipTitles() puts a star before the selected chip. With no versions there is one chip,
        // Original, which stands for the transcript itself.
        QCOMPARE(note->versionBar()->chipTitles(), QStringList{"*Original"});
        QCOMPARE(note->currentEditor(), note->transcriptEditor());
        QVERIFY(note->placeholder()->isVisible());

        f.session.setTranscriptText(QStringLiteral("Raw words"));
        const TranscriptVersion plain = version("Enhanced", "Plain sentence.");
        const TranscriptVersion markdown = version("Letter", "# Heading\n\nBody");
        f.session.setVersions({plain, markdown});
        f.session.setSelectedVersionId(markdown.id);
        QTRY_COMPARE(note->versionBar()->chipTitles(), (QStringList{"Original", "Enhanced", "*Letter"}));
        // The "# Heading" makes this body Markdown, so it opens in the rendered view with the
        // toggle on. The plain sentence opens in the editor instead.
        QCOMPARE(note->currentEditor(), note->renderedView());
        QVERIFY(note->renderToggle()->isChecked());
        // A key typed into the rendered note is not dropped without a word: the status line says how to edit.
        QTest::keyClick(note->renderedView(), Qt::Key_X);
        QVERIFY2(note->statusLine()->textLabel()->text().contains(QStringLiteral("turn off \u201CAa\u201D")),
                 qPrintable(note->statusLine()->textLabel()->text()));
        // The typed X must not have reached the stored version either, as the rendered view is for
        // reading.
        QCOMPARE(f.session.versions().last().body, markdown.body);
        note->renderToggle()->click(); // to the raw text
        QVERIFY(!note->renderToggle()->isChecked());
        QCOMPARE(note->currentEditor(), note->versionEditor());
        QCOMPARE(note->versionEditor()->text(), markdown.body);

        note->versionBar()->chip(plain.id)->click();
        QCOMPARE(f.session.selectedVersionId(), std::optional<QUuid>(plain.id));
        // The click changes the session at once, but the panel changes its editor on the next
        // refresh. Without this turn of the event loop the old editor would still be the current
        // one.
        letViewsRefresh();
        QCOMPARE(note->currentEditor(), note->versionEditor());
        note->versionBar()->chip(markdown.id)->click();
        letViewsRefresh();
        QCOMPARE(note->currentEditor(), note->renderedView()); // the raw choice went with the other selection

        note->versionBar()->removeButton(plain.id)->click(); // an unselected version: selection kept
        letViewsRefresh();
        QCOMPARE(f.session.selectedVersionId(), std::optional<QUuid>(markdown.id));
        // A deletion saves a snapshot by itself. Of the two versions one is left in it, so the
        // history does not keep a version that the user removed.
        QCOMPARE(f.history.saved.size(), 1);
        QCOMPARE(f.history.saved.last().versions.size(), 1);
        note->versionBar()->removeButton(markdown.id)->click(); // the selected one: back to Original
        QVERIFY(!f.session.selectedVersionId());
        QVERIFY(f.session.versions().isEmpty());
        QCOMPARE(f.history.saved.size(), 2);
        QTRY_COMPARE(note->versionBar()->chipTitles(), QStringList{"*Original"});
        QCOMPARE(note->currentEditor(), note->transcriptEditor());
    }

    // The middle one of three versions is deleted while it is selected, so the undo has to restore
    // both its place in the list and the selection. Adding it back at either end would fail the
    // comparison.
    void aDeletedVersionCanBeUndone() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        NotePanel* note = view.notePanel();
        const TranscriptVersion first = version("Enhanced", "Plain sentence.");
        const TranscriptVersion letter = version("Letter", "Dear Dr Lee");
        const TranscriptVersion last = version("SOAP", "S: cough");
        f.session.setVersions({first, letter, last});
        f.session.setSelectedVersionId(letter.id);
        letViewsRefresh();

        note->versionBar()->removeButton(letter.id)->click();
        QCOMPARE(f.session.versions(), (QList<TranscriptVersion>{first, last}));
        QVERIFY(note->statusLine()->isVisible());
        QCOMPARE(note->statusLine()->textLabel()->text(), QStringLiteral("Deleted \u201CLetter\u201D."));
        note->statusLine()->stepButton()->click();
        QCOMPARE(f.session.versions(), (QList<TranscriptVersion>{first, letter, last}));
        QCOMPARE(f.session.selectedVersionId(), std::optional<QUuid>(letter.id));
        QVERIFY(!note->statusLine()->isVisible());
        // The deletion and the undo each save a snapshot, and the last one holds all three
        // versions again. An undo that was not saved would leave the history without the letter.
        QCOMPARE(f.history.saved.size(), 2);
        QCOMPARE(f.history.saved.last().versions.size(), 3);
        letViewsRefresh();

        // Once the versions have changed otherwise, the old place is gone and so is the offer.
        note->versionBar()->removeButton(first.id)->click();
        QVERIFY(note->statusLine()->isVisible());
        // The offer must go as soon as the list changes by other means: no events are processed
        // before the check. An undo after this point would use a position taken from a list that
        // no longer exists.
        f.session.setVersions({last});
        QVERIFY(!note->statusLine()->isVisible());
    }

    void aRefusedCloudSendOffersItsRemedies() {
        Fixture f;
        int patternOnlySends = 0;
        int downloads = 0;
        WorkspaceView::Commands commands = f.commands();
        commands.sendRefusedWithPatternOnlyRedaction = [&] { ++patternOnlySends; };
        commands.prepareLocalLLM = [&](WorkspaceView::Done) { ++downloads; };
        WorkspaceView view(f.session, f.settings, commands);
        view.show();
        NotePanel* note = view.notePanel();
        // A failure with no link to redaction must show the banner without the two remedies, since
        // neither sending with patterns only nor a download would help with a wrong key.
        f.session.setEnhanceError(QStringLiteral("The transcript was not enhanced. Check the key in Settings."));
        QTRY_VERIFY(note->enhanceErrorBanner()->isVisible());
        QVERIFY(!note->patternOnlySendButton()->isVisible());
        QVERIFY(!note->downloadLocalModelButton()->isVisible());

        // The cloud text's own refusal, with redaction on and no on-device model.
        f.settings.setValue(SettingsKeys::redactPII, true);
        const CloudBoundText cloudText(f.settings, {});
        // Empty until the callback has run, which gives the wait below something to watch. Taking
        // the real refusal text keeps this test in step with its wording, because the panel
        // receives nothing but that text to recognise the case.
        std::optional<QString> refusal;
        QObject context;
        cloudText.prepare(QStringLiteral("Anna Quellan"), {}, {}, &context, CancelToken(),
                          [&](Result<CloudBoundText::Prepared> prepared) {
                              refusal = prepared ? QString() : prepared.error().message;
                          });
        QTRY_VERIFY(refusal.has_value());
        // Sets the refusal afresh before each remedy is tried, as choosing one clears the error
        // and takes the buttons away with it.
        const auto refuse = [&] {
            f.session.setEnhanceError(*refusal);
            letViewsRefresh();
        };
        refuse();
        QVERIFY(note->patternOnlySendButton()->isVisible());
        QVERIFY(note->downloadLocalModelButton()->isVisible());
        note->patternOnlySendButton()->click();
        QCOMPARE(patternOnlySends, 1);
        QVERIFY(!f.session.enhanceError());

        refuse();
        QVERIFY(!note->hiddenWordsSendButton()->isVisible()); // no words were named: the check could not run
        note->downloadLocalModelButton()->click();
        QCOMPARE(downloads, 1);
        // Still 1 from the first remedy: agreeing to the download must not also send the text to
        // the cloud.
        QCOMPARE(patternOnlySends, 1);
    }

    /// The refusal for words that look like names offers first to send them hidden.
    void aRefusalForNameLikeWordsOffersToHideThemFirst() {
        Fixture f;
        int hiddenSends = 0;
        WorkspaceView::Commands commands = f.commands();
        commands.sendRefusedWithNameLikeWordsHidden = [&] { ++hiddenSends; };
        commands.sendRefusedWithPatternOnlyRedaction = [] {};
        WorkspaceView view(f.session, f.settings, commands);
        view.show();
        NotePanel* note = view.notePanel();
        f.session.setEnhanceError(CloudBoundText::unfoundNamesError({QStringLiteral("Anna Quellan")}).message);
        letViewsRefresh();
        QTRY_VERIFY(note->hiddenWordsSendButton()->isVisible());
        QVERIFY(note->patternOnlySendButton()->isVisible());
        // Both remedies are on offer, so their order matters: the smaller x puts hiding the words
        // to the left of sending with patterns only.
        QVERIFY(note->hiddenWordsSendButton()->x() < note->patternOnlySendButton()->x());
        note->hiddenWordsSendButton()->click();
        QCOMPARE(hiddenSends, 1);
        QVERIFY(!f.session.enhanceError());
    }

    void theLocalModelSwitchStaysOffUntilTheDownloadIsAgreed() {
        Fixture f;
        WorkspaceView::Commands commands = f.commands();
        // The callback is dropped, so the download never reports an end. The switch must therefore
        // turn on when the user agrees, not when the model has arrived.
        commands.prepareLocalLLM = [](WorkspaceView::Done) {};
        commands.localLLMDownloadQuestion = [] { return std::optional(QStringLiteral("Download it now?")); };
        WorkspaceView view(f.session, f.settings, commands);
        view.show();
        auto* toggle = view.findChild<QCheckBox*>(QStringLiteral("localLLMToggle"));
        QVERIFY(toggle);
        // A click toggles a check box before any answer is known, so a refusal has to turn it off
        // again. The same click is then repeated with a yes.
        f.confirmAnswer = false;
        toggle->click();
        QCOMPARE(f.lastQuestion, QStringLiteral("Download it now?"));
        QVERIFY(!toggle->isChecked());
        f.confirmAnswer = true;
        toggle->click();
        QTRY_VERIFY(toggle->isChecked());
        QCOMPARE(f.session.selectedEnhanceProviderId(), EnhanceProviderID::localModel);
    }

    void anErrorThatNamesASettingsTabOpensIt() {
        Fixture f;
        QStringList opened;
        WorkspaceView::Commands commands = f.commands();
        commands.openSettings = [&](const QString& tab) { opened.append(tab); };
        WorkspaceView view(f.session, f.settings, commands);
        view.show();
        NotePanel* note = view.notePanel();
        // "Settings" without the arrow and a tab's name gives the button nowhere to go, so it
        // stays hidden.
        f.session.setEnhanceError(QStringLiteral("The transcript was not enhanced. Check the key in Settings."));
        QTRY_VERIFY(note->enhanceErrorBanner()->isVisible());
        QVERIFY(!note->openSettingsButton()->isVisible());

        f.session.setEnhanceError(
            QStringLiteral("No Bedrock API key set. Add one in Settings \u25B8 LLM to enable it."));
        QTRY_VERIFY(note->openSettingsButton()->isVisible());
        // The tab's name is read out of the sentence: from "Settings ▸ LLM to enable it." just
        // "LLM" may be taken, and the same word is passed to openSettings.
        QCOMPARE(note->openSettingsButton()->text(), QStringLiteral("Open Settings \u25B8 LLM"));
        note->openSettingsButton()->click();
        QCOMPARE(opened, QStringList{QStringLiteral("LLM")});
    }

    void anEnhanceFailureOffersRetryAndOthersDoNot() {
        Fixture f;
        int enhances = 0;
        WorkspaceView::Commands commands = f.commands();
        commands.startEnhance = [&] { ++enhances; };
        commands.openSettings = [](const QString&) {};
        WorkspaceView view(f.session, f.settings, commands);
        view.show();
        NotePanel* note = view.notePanel();
        const QString unreachable =
            QStringLiteral("The request to Bedrock failed: Could not connect to the server. The "
                           "transcript was not enhanced. Retry, or choose another back end "
                           "in Settings \u25B8 LLM.");
        // The second argument, not the wording, decides whether Retry is offered. The same text is
        // set again below without it, and then only the settings button remains.
        f.session.setEnhanceError(unreachable, SessionStore::ErrorRetry::enhance);
        QTRY_VERIFY(note->retryButton()->isVisible());
        QCOMPARE(note->openSettingsButton()->text(), QStringLiteral("Open Settings \u25B8 LLM"));
        QVERIFY(note->openSettingsButton()->isVisible());
        note->retryButton()->click();
        QCOMPARE(enhances, 1);

        // The same words from a note command or a document: Retry would run the wrong thing, so none.
        f.session.setEnhanceError(unreachable);
        letViewsRefresh();
        QVERIFY(note->enhanceErrorBanner()->isVisible());
        QVERIFY(!note->retryButton()->isVisible());
        QVERIFY(note->openSettingsButton()->isVisible());
    }

    void aVersionsPrivacyWarningShowsWhileThatVersionIsShown() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        NotePanel* note = view.notePanel();
        const TranscriptVersion warned{QUuid::createUuid(), QStringLiteral("Enhanced"),      QStringLiteral("Seen."),
                                       std::nullopt,        QDateTime::currentDateTimeUtc(), std::nullopt};
        // A copy with the same title and body but another id. The warning is tied to the id, so it
        // must not show for this twin.
        TranscriptVersion plain = warned;
        plain.id = QUuid::createUuid();
        f.session.setVersions({warned, plain});
        f.session.setSelectedVersionId(warned.id);
        letViewsRefresh();
        // The warning may come a turn after its version is shown.
        f.session.setVersionWarning(warned.id, QStringLiteral("Names may have been sent to the cloud <b>as said</b>."));
        letViewsRefresh();
        QVERIFY(note->versionWarning()->isVisible());
        QCOMPARE(note->versionWarning()->text(),
                 QStringLiteral("\u26a0 Names may have been sent to the cloud <b>as said</b>."));
        QCOMPARE(note->versionWarning()->textFormat(), Qt::PlainText);
        // Another field of the session changes and the panel refreshes, which must not drop the
        // warning while its version is still on show.
        f.session.setEnhancementStatus(QStringLiteral("Ready"));
        letViewsRefresh();
        QVERIFY(note->versionWarning()->isVisible());

        f.session.setSelectedVersionId(plain.id);
        letViewsRefresh();
        QVERIFY(!note->versionWarning()->isVisible());
        f.session.setSelectedVersionId(std::nullopt);
        letViewsRefresh();
        QVERIFY(!note->versionWarning()->isVisible());
        // Selecting the version again brings the warning back, so looking at something else hides
        // it without discarding it. The reset further down is what removes it.
        f.session.setSelectedVersionId(warned.id);
        letViewsRefresh();
        QVERIFY(note->versionWarning()->isVisible());
        QVERIFY(f.session.resetSession());
        letViewsRefresh();
        QVERIFY(!note->versionWarning()->isVisible());
    }

    void noteBannersFollowTheSession() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        NotePanel* note = view.notePanel();
        QVERIFY(!note->enhanceErrorBanner()->isVisible());
        f.session.setEnhanceError(QStringLiteral("The transcript was not enhanced. Check the key in Settings."));
        QTRY_VERIFY(note->enhanceErrorBanner()->isVisible());
        // Dismissing has to clear the error in the session itself. Hiding just the banner would
        // let the next refresh bring it back.
        note->enhanceErrorBanner()->findChild<QToolButton*>("dismissEnhanceError")->click();
        QVERIFY(!f.session.enhanceError());

        // One name is part of the other here, yet they count as two identifiers. The three spans
        // set afterwards differ only in letter case and spacing and count as one, with the
        // singular "entity" in the text.
        f.session.setTranscriptText(QStringLiteral("John Smith came. John left."));
        f.session.setDetectedPIISpans(
            {{SpanCategory::personName, "John", std::nullopt}, {SpanCategory::personName, "John Smith", std::nullopt}});
        QTRY_COMPARE(note->currentEditor(), note->highlightedTranscript());
        QVERIFY(note->redactionBanner()->text().contains("2 PII entities redacted"));
        // The banner counts identifiers, not the times they were found.
        f.session.setDetectedPIISpans({{SpanCategory::personName, "John Smith", std::nullopt},
                                       {SpanCategory::personName, "John Smith", std::nullopt},
                                       {SpanCategory::personName, "john  smith", std::nullopt}});
        QTRY_VERIFY(note->redactionBanner()->text().contains("1 PII entity redacted"));
        // While recording, the text keeps changing, so the plain editor takes over from the
        // highlighted transcript and the redaction banner goes, although the detected spans are
        // still set.
        f.session.setIsRecording(true);
        QTRY_COMPARE(note->currentEditor(), note->transcriptEditor());
        QVERIFY(!note->redactionBanner()->isVisible());
        f.session.setPartialSegment(QStringLiteral("still hearing"));
        QTRY_VERIFY(note->partialLine()->isVisible());
        QVERIFY(note->partialLine()->text().endsWith("still hearing"));
    }

    void thePdfBannerShowsTheFilesNameAsText() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        const QString status = QStringLiteral("Reading <b>x</b>.pdf\u2026");
        f.session.setPdfImportStatus(status);
        letViewsRefresh();
        const QLabel* banner = view.findChild<QLabel*>("pdfStatus");
        QVERIFY(banner->isVisible());
        // Compares the text as a reader would see it, given the label's text format. A banner that
        // took the file's name for markup would lose the "<b>" and fail.
        QCOMPARE(test::shownText(banner->text(), banner->textFormat()), status);
    }

    void aPdfPickedWhileAnotherWindowImportsGetsTheBusyNotice() {
        // Two windows over one session: each window's picker opens while nothing imports, so the button that
        // waits during an import cannot keep the second file out.
        Fixture f;
        ContextCart cart(f.session);
        PdfImport import(cart);
        // Both windows get the same cart and the same import, so the second file meets an import
        // that was started from the other window.
        const auto withImport = [&] {
            WorkspaceView::Commands commands = f.commands();
            commands.contextCart = &cart;
            commands.importPdf = [&import](const QString& path,
                                           std::function<void(const std::optional<QString>&)> done) {
                import.start(path, std::move(done));
            };
            return commands;
        };
        WorkspaceView first(f.session, f.settings, withImport());
        WorkspaceView second(f.session, f.settings, withImport());
        first.show();
        second.show();
        QFileDialog* firstPicker = openPdfPicker(first);
        QFileDialog* secondPicker = openPdfPicker(second);
        QVERIFY(firstPicker && secondPicker);
        const QString slow = f.dir.filePath(QStringLiteral("fills.pdf"));
        const QString next = f.dir.filePath(QStringLiteral("results.pdf"));
        // The slow file keeps the import running while the other picker is accepted. With a quick
        // one the import could be over by then and no busy notice would be due.
        QVERIFY(test::writeFile(slow, test::slowPagePdf(4)));
        QVERIFY(test::writeFile(next, test::textPdf("Hb 130")));
        secondPicker->selectFile(slow);
        // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
        // base class. It is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(secondPicker)->accept();
        QVERIFY(import.isRunning());
        firstPicker->selectFile(next);
        static_cast<QDialog*>(firstPicker)->accept();
        QTRY_VERIFY(visibleCart(first));
        QCOMPARE(visibleCart(first)->noticeText()->text(),
                 QStringLiteral("Still importing fills.pdf. Add results.pdf when it has finished."));
        // The session hands out the function that cancels the running import. Calling it must end
        // the import at once, since the next line does not wait.
        f.session.pdfImportCancel()();
        QVERIFY(!import.isRunning());
    }

    void enhanceStartsAndStopsWithItsProgressOverTheNote() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        NotePanel* note = view.notePanel();
        auto* chip = note->versionBar()->findChild<EnhanceProgressChip*>();
        QVERIFY(chip);
        QToolButton* enhance = view.toolbar()->button(Action::enhance);
        QVERIFY(enhance->isVisible());
        QVERIFY(!enhance->isEnabled()); // nothing to enhance yet
        // What a click in the middle of the note lands on.
        auto noteAtCentre = [note] {
            QWidget* area = note->transcriptEditor()->parentWidget()->parentWidget();
            return area->childAt(area->rect().center());
        };
        QCOMPARE(noteAtCentre(), note->transcriptEditor()->viewport());

        f.session.setTranscriptText(QStringLiteral("patient reports chest pain"));
        QTRY_VERIFY(enhance->isEnabled());
        enhance->click();
        QCOMPARE(f.enhances, 1);
        QVERIFY(chip->isVisible());
        f.session.setEnhanceStreamingText(QStringLiteral("Assessment:"));
        QTRY_VERIFY(note->streamingNoteView()->isVisible());
        QVERIFY(note->streamingNoteView()->isAncestorOf(noteAtCentre()));

        QTRY_VERIFY(enhance->isEnabled());
        // While enhancing, the same button means Stop. The count staying at 1 and the cancelled
        // task show that the press did not start a second run.
        enhance->click(); // now "Stop enhancing"
        QCOMPARE(f.enhances, 1);
        QVERIFY(f.enhanceTask.isCancelled());
        QVERIFY(test::debugMessages(f.session).contains(QStringLiteral("Enhance cancelled by user")));
        // Cancelling only asks the task to end. The test plays the part of the ending run by
        // clearing the streamed text and the flag, and the note must then be on top again.
        f.session.setEnhanceStreamingText(std::nullopt);
        f.session.setIsEnhancing(false);
        QTRY_VERIFY(!note->streamingNoteView()->isVisible());
        QVERIFY(!chip->isVisible());
        QCOMPARE(noteAtCentre(), note->transcriptEditor()->viewport());
    }

    void theStreamedNoteShowsInsteadOfTheOldOne() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const TranscriptVersion old = version(QStringLiteral("Clinical note"), QStringLiteral("Old note body"));
        f.session.setVersions({old});
        f.session.setSelectedVersionId(old.id);
        letViewsRefresh();
        NotePanel* note = view.notePanel();
        // Keeps the widget that showed the old note. It is given the focus so that the test can
        // follow where the focus goes when the streamed view takes its place.
        QWidget* editor = note->currentEditor();
        editor->setFocus();

        f.session.setIsEnhancing(true);
        f.session.setEnhanceStreamingText(QStringLiteral("Assessment:"));
        QTRY_VERIFY(note->streamingNoteView()->isVisible());
        QVERIFY2(!editor->isVisible(), "the old note is drawn under the streamed one");
        // The focus must move along with the view: left on the hidden editor, the keyboard would
        // have no target. When the stream ends it has to return to the editor that is shown then.
        QVERIFY(note->streamingNoteView()->isAncestorOf(QApplication::focusWidget()));

        f.session.setEnhanceStreamingText(std::nullopt);
        f.session.setIsEnhancing(false);
        QTRY_VERIFY(!note->streamingNoteView()->isVisible());
        QVERIFY(note->currentEditor()->isVisible());
        QCOMPARE(QApplication::focusWidget(), note->currentEditor());
    }

    void showingTheWorkbenchRunsItsAppearSteps() {
        Fixture f;
        WorkspaceView::Commands commands = f.commands();
        // With no enhance command, the steps that run when the workbench is shown have something
        // to report, and the status text checked below is the sign that they ran.
        commands.startEnhance = nullptr;
        WorkspaceView view(f.session, f.settings, commands);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(f.session.enhancementStatus(), QStringLiteral("Enhance action not connected"));
    }

    void statusLineAndDiagnosticsFollowTheMeasurements() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        QCOMPARE(view.statusLine()->text().trimmed(), QString());
        // 75 seconds show as 1:15, and a single word takes the singular.
        f.session.setRecordingDurationSeconds(75.0);
        f.session.setTranscriptText(QStringLiteral("word"));
        QTRY_COMPARE(view.statusLine()->text(), QStringLiteral("1:15 \u00b7 1 word"));
        QVERIFY(!view.diagnostics()->summary()->isVisible() || view.diagnostics()->summary()->text().isEmpty());
        f.session.setRealtimeFactor(12.5);
        QTRY_COMPARE(view.diagnostics()->summary()->text(), QStringLiteral("12.50\u00d7"));
        f.session.setPrivacyPipelineStatus(QStringLiteral("Receiving edits from Bedrock AU\u2026"));
        letViewsRefresh();
        // A privacy status without a recording leaves the strip without bars, although there is
        // now text about work in progress.
        QVERIFY(!view.levelStrip()->showsBars());
        f.session.setIsRecording(true); // recording always shows the microphone level
        QTRY_VERIFY(view.levelStrip()->showsBars());
        view.diagnostics()->setExpanded(true);
        f.session.setModelLoadSeconds(1.5);
        QTRY_VERIFY(view.diagnostics()->shownRows().contains("ASR/Model load = 1.50 s"));
    }

    void anImportShowsHowFarItHasComeAndWhatItMeasured() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* chip = view.notePanel()->versionBar()->findChild<QWidget*>(QStringLiteral("transcribingFileChip"));
        QVERIFY(chip);
        auto* bar = chip->findChild<QProgressBar*>(QStringLiteral("transcriptionProgress"));
        auto* text = chip->findChild<QLabel*>();
        QVERIFY(bar && text);
        // Processing starts before any progress is known, so the chip shows without its bar. The
        // bar appears once there is a fraction to show.
        f.session.setIsProcessing(true);
        QTRY_VERIFY(chip->isVisible());
        QVERIFY(!bar->isVisible()); // the file's length is not known yet: a spinner turns
        QCOMPARE(text->text(), QStringLiteral("Transcribing file\u2026"));
        // 0.37 reads as 37 %, and 12 × 60 = 720 seconds left reads as about 12 min.
        f.session.setFileImportProgress(SessionStore::FileImportProgress{0.37, 12 * 60.0});
        QTRY_VERIFY(bar->isVisible());
        // Works out the filled share from the bar's own range, so the test does not depend on its
        // scale: on a range of 0 to 1000 a value of 370 gives 0.37.
        QCOMPARE(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), 0.37);
        QCOMPARE(text->text(), QStringLiteral("Transcribing file\u2026 37 % \u00b7 about 12 min left"));

        // Done: two hours of audio transcribed in 38.7 s.
        f.session.setFileImportProgress(std::nullopt);
        f.session.setIsProcessing(false);
        f.session.setTranscriptText(QStringLiteral("word"));
        // For an import this field holds the time spent transcribing, not the length of the audio.
        // The status line must therefore use the 7200 seconds set next, which show as 120:00, and
        // the 38.7 appears under Processing with no Recording row.
        f.session.setRecordingDurationSeconds(38.7);
        f.session.setImportedAudioSeconds(7200);
        QTRY_VERIFY(!chip->isVisible());
        QTRY_COMPARE(view.statusLine()->text(), QStringLiteral("120:00 \u00b7 1 word"));
        view.diagnostics()->setExpanded(true);
        QTRY_VERIFY(view.diagnostics()->shownRows().contains("ASR/Audio = 7200.0 s"));
        QVERIFY(view.diagnostics()->shownRows().contains("ASR/Processing = 38.70 s"));
        QVERIFY(!view.diagnostics()->shownRows().join(QLatin1Char('\n')).contains(QStringLiteral("Recording")));
    }

    void aKeystrokeInTheNoteReachesTheSessionAndTheStatusLine() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.show();
        // The 3 places the cursor after "two", so the typed x gives "twox words" and the cursor
        // moves on to 4. Text and cursor are read from the session right after the key, without a
        // refresh.
        f.session.setTranscript(QStringLiteral("two words"), 3);
        NativeTextEditor* editor = view.notePanel()->transcriptEditor();
        QTRY_COMPARE(editor->text(), QStringLiteral("two words"));
        QTest::keyClick(editor, Qt::Key_X);
        QCOMPARE(f.session.transcriptText(), QStringLiteral("twox words"));
        QCOMPARE(f.session.transcriptCursor(), 4);
        QTRY_COMPARE(view.statusLine()->text(), QStringLiteral("2 words"));
    }

    void statusLineCountsTheTranscriptAndTheSegmentStillHeard() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        // Four words in the transcript and two in the segment still being heard make 6. Below, an
        // empty transcript and " cough " make 1, so blanks around a segment add no words.
        f.session.setTranscriptText(QStringLiteral("chest pain since Tuesday"));
        f.session.setPartialSegment(QStringLiteral("and a"));
        QTRY_COMPARE(view.statusLine()->text(), QStringLiteral("6 words"));
        f.session.setTranscriptText(QString());
        f.session.setPartialSegment(QStringLiteral(" cough "));
        QTRY_COMPARE(view.statusLine()->text(), QStringLiteral("1 word"));
    }

    void openingTheDiagnosticsReadsTheMachineAtOnce() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        view.diagnostics()->setExpanded(true); // and nothing in the session changes
        // Read straight after opening and with no events processed, so the values must be fetched
        // during the opening itself. A row still showing the dash was not filled in.
        const QStringList rows = view.diagnostics()->shownRows();
        QVERIFY2(!rows.contains(QStringLiteral("System/OS = \u2014")), qPrintable(rows.join(QLatin1Char('\n'))));
        QVERIFY(rows.contains(QStringLiteral("System/OS = ") + platform::osVersionString()));
    }

    // Reading the machine (system files, the audio devices) is slow: the open diagnostics read it when they open
    // and then on their timer, never because the session changed.
    void theDiagnosticsReadTheMachineOnlyWhenOpenedAndOnTheirTimer() {
        Fixture f;
        int reads = 0;
        QString thermal = QStringLiteral("nominal");
        WorkspaceView::Commands commands = f.commands();
        // Replaces the real reading with a counted one. It sees thermal by reference, so a changed
        // value shows up in the rows only after another reading.
        commands.readMachine = [&reads, &thermal] {
            ++reads;
            return MachineFacts{QStringLiteral("Test OS 1"), QStringLiteral("Test board"), thermal,
                                QStringLiteral("Desk microphone")};
        };
        WorkspaceView view(f.session, f.settings, commands);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Twenty rounds of changes, each followed by a refresh, so a reading tied to the session's
        // changes would raise the count far above what is expected.
        const auto changeTheSession = [&f] {
            for (int i = 0; i < 20; ++i) {
                f.session.pushWaveformSample(0.5);
                f.session.setRealtimeFactor(10.0 + i);
                f.session.setTranscriptText(QStringLiteral("word ").repeated(i + 1));
                letViewsRefresh();
            }
        };
        changeTheSession();
        QCOMPARE(reads, 0);

        view.diagnostics()->setExpanded(true);
        QCOMPARE(reads, 1);
        QVERIFY(view.diagnostics()->shownRows().contains(QStringLiteral("System/Mic = Desk microphone")));
        changeTheSession();
        QCOMPARE(reads, 1);
        thermal = QStringLiteral("serious");
        // Nothing in the session changes here, so the second reading can come only from the timer.
        // The wait is longer than the usual five seconds of QTRY to leave room for it.
        QTRY_COMPARE_WITH_TIMEOUT(reads, 2, 7000);
        QTRY_VERIFY(view.diagnostics()->shownRows().contains(QStringLiteral("System/Thermal = serious")));

        // Closed again, the panel must not read on behalf of the session's changes, and the count
        // stays at 2.
        view.diagnostics()->setExpanded(false);
        changeTheSession();
        QCOMPARE(reads, 2);
    }

    void promptPickerSelectsAndLogs() {
        Fixture f;
        WorkspaceView view(f.session, f.settings, f.commands());
        PromptPreset a;
        a.id = "a";
        a.title = "Clinic letter";
        a.providerId = "bedrock-au";
        PromptPreset b;
        b.id = "b";
        b.title = "SOAP";
        f.session.setAvailablePrompts({a, b});
        // A key that matches none of the presets must lead to the neutral text, not to a blank
        // button or the first preset's title.
        f.session.setSelectedPromptKey("gone");
        letViewsRefresh();
        // One arrow: the button's own, none in its text.
        QCOMPARE(view.promptPicker()->text(), QStringLiteral("Select prompt"));
        // The provider's short name follows the title when a preset has one. The second preset has
        // none, so its title stands alone.
        QCOMPARE(view.promptPicker()->itemTexts(), (QStringList{"Clinic letter  \u00b7  Bedrock", "SOAP"}));
        view.promptPicker()->menu()->actions().at(1)->trigger();
        QCOMPARE(f.session.selectedPromptKey(), QStringLiteral("b"));
        QVERIFY(test::debugMessages(f.session).contains("Selected prompt: SOAP"));
        // The selection reaches the session within the click, but the check mark in the menu needs
        // a refresh, hence the wait.
        QTRY_COMPARE(view.promptPicker()->itemTexts(), (QStringList{"Clinic letter  \u00b7  Bedrock", "\u2713 SOAP"}));
    }

    // A picker given the width it asks for shows its title whole, however the font's own eliding measures it.
    void aPickerAtItsWidthShowsItsWholeTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("kerned pair") << QStringLiteral("VAT");
        QTest::newRow("narrow letters") << QStringLiteral("illumination");
        QTest::newRow("accents") << QStringLiteral("Référence");
        QTest::newRow("a prompt's title") << QStringLiteral("Clinical note");
    }
    void aPickerAtItsWidthShowsItsWholeTitle() {
        QFETCH(QString, title);
        PromptPicker picker;
        PromptPreset preset;
        preset.id = "only";
        preset.title = title;
        // The picker stands alone here, without a view or a session. The one preset is also the
        // selected one, so its title is the button's text.
        picker.setPresets({preset}, QStringLiteral("only"));
        picker.resize(picker.sizeHint());
        // shownTitle() is the title after eliding, so it equals text() only if nothing was cut at
        // the width the picker itself asked for.
        QCOMPARE(picker.shownTitle(), picker.text());
    }

    void closingWhileRecordingStopsAndSavesFirst() {
        Fixture f;
        UpdaterViewModel updater;
        // Made with new because the window deletes itself once it has closed; on the stack it
        // would be destroyed twice. The QPointer below turns null at that moment and so tells the
        // test about it.
        auto* window = new MainWindow(f.settings, updater, f.session, f.commands());
        QPointer<MainWindow> guard(window);
        window->show();
        f.session.setTranscriptText(QStringLiteral("Dictated before closing"));
        f.session.setIsRecording(true);
        // The Fixture's stop finishes within the call, so the stop and the save can be checked
        // right after close(). The window itself goes later, which is why that check waits.
        window->close();
        QCOMPARE(f.stops, 1);
        QVERIFY(!f.session.isRecording());
        QCOMPARE(f.history.saved.size(), 1);
        QCOMPARE(f.history.saved.first().transcriptText, QStringLiteral("Dictated before closing"));
        QTRY_VERIFY(!guard); // closed (and deleted) once stopped and saved
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The include
// after it brings in the meta-object code for this class, as a Q_OBJECT class inside a .cpp file
// has no header to carry it.
QTEST_MAIN(TestWorkspaceView)
#include "TestWorkspaceView.moc"
