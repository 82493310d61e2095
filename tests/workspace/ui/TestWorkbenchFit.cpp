// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "editor/ui/MarkdownRenderToggle.h"
#include "editor/ui/NativeTextEditor.h"
#include "platform/ui/FittingScrollArea.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryCrypto.h"
#include "support/DeliveredEvents.h"
#include "support/WindowFitChecks.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/ui/DiagnosticsPanel.h"
#include "workspace/ui/MainWindow.h"
#include "workspace/ui/ModelBanner.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/PromptPicker.h"
#include "workspace/ui/SuggestedDocumentsStrip.h"
#include "workspace/ui/VersionBar.h"
#include "workspace/ui/WorkbenchToolbar.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegion>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

DetectedIntent intent(const QString& kind, const QString& evidence, std::optional<QString> target = std::nullopt) {
    return {QUuid::createUuid(), kind, IntentStatus::willDo, evidence, std::move(target)};
}

/// The workbench after a morning's work: an enhanced note in five versions, the documents it suggests, and
/// the speech model's banner saying why it could not be prepared.
struct BusyWorkbench {
    explicit BusyWorkbench(const QString& settingsFile) : settings(settingsFile) {
        session.setActionLookup([this](const QString& id) { return library.enabledAction(id).has_value(); });
        commands.startRecording = [](WorkspaceView::Done done) { done(); };
        commands.importAudio = [](const QString&) {};
        commands.startEnhance = [] {};
        commands.prepareLocalLLM = [](WorkspaceView::Done) {};
        commands.runOrCancelNoteCommand = [](LineEditSurface*) {};
        commands.actionLibrary = &library;
        commands.suggestions.generateDocument = [](const DetectedIntent&) { return Task(); };
    }

    void fill() {
        session.setModelPrepState(ModelPrepState::failed(
            QStringLiteral("The download failed. Check the network connection and press Retry.")));
        fillNote();
    }

    /// An enhanced note in five versions and the documents it suggests.
    void fillNote() {
        session.setTranscriptText(QStringLiteral("Patient seen today with chest pain. Refer to cardiology, "
                                                 "chase the TSH and review in two weeks."));
        QList<TranscriptVersion> versions;
        for (const QString& title :
             {QStringLiteral("Clinical note"), QStringLiteral("SOAP note"), QStringLiteral("Discharge summary"),
              QStringLiteral("Letter to Cardiology"), QStringLiteral("Patient handout")})
            versions.append({QUuid::createUuid(), title, QStringLiteral("Seen today.\nPlan: review in two weeks."),
                             std::nullopt, QDateTime::currentDateTimeUtc(), std::nullopt});
        session.setVersions(versions);
        session.setSelectedVersionId(versions.last().id);
        session.setDetectedIntents(
            {intent(QStringLiteral("referral"), QStringLiteral("refer to cardiology"), QStringLiteral("Cardiology")),
             intent(QStringLiteral("followUp"), QStringLiteral("chase the TSH")),
             intent(QStringLiteral("followUp"), QStringLiteral("review in two weeks"))});
    }

    Settings settings;
    UpdaterViewModel updater;
    SessionStore session{settings};
    ActionStore library{settings};
    DictationHistoryStore history{HistoryCrypto(), settings};
    WorkspaceView::Commands commands;
};

/// What a dictation, its privacy check and its enhancement leave for the diagnostics to show.
void measureARun(SessionStore& session) {
    session.setModelLoadSeconds(1.8);
    session.setFirstPartialLatencyMs(420);
    session.setRealtimeFactor(6.5);
    session.setRecordingDurationSeconds(95);
    session.setPeakResidentBytes(900'000'000);
    PrivacyMetrics privacy;
    privacy.totalSeconds = 0.4;
    privacy.regexSpanCount = 3;
    privacy.entityCount = 2;
    session.setPrivacyMetrics(privacy);
    session.setEnhancementProviderId(QStringLiteral("on-device"));
    session.setEnhancementModelLabel(QStringLiteral("Local model"));
    session.setEnhancementInputChars(1200);
    session.setEnhancementOutputChars(900);
    session.setLlmCallSeconds(7.5);
    session.setEnhancementDurationSeconds(8.1);
}

/// The first of `controls` that lies outside `window`, described; empty when each is inside it.
QString firstOutside(const QList<QWidget*>& controls, const QWidget* window) {
    for (const QWidget* control : controls) {
        const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
        if (!window->rect().contains(at))
            return test::describe(control) +
                   QStringLiteral(" at %1,%2 %3×%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
    }
    return {};
}

/// The first of the controls `page` shows that reaches past a side of `window`. Controls inside a sideways
/// scrolling strip of their own (the version chips) are left out: that strip shows them in turn.
QString firstBeyondTheSides(QWidget* page, const QWidget* window) {
    const auto* pageScroller = page->findChild<QScrollArea*>(QStringLiteral("page"));
    for (QWidget* control : test::visibleControls(page)) {
        bool inAStrip = false;
        for (QWidget* up = control->parentWidget(); up && up != page && !inAStrip; up = up->parentWidget())
            inAStrip = qobject_cast<QAbstractScrollArea*>(up) && up != pageScroller;
        const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
        if (!inAStrip && (at.left() < 0 || at.right() >= window->width()))
            return test::describe(control) +
                   QStringLiteral(" spans x %1 to %2 of %3").arg(at.left()).arg(at.right()).arg(window->width());
    }
    return {};
}

/// The note's lines the user sees: those whose left half lies within the page's view (a line is read from its
/// start).
int noteLinesInView(QWidget* editor, const QScrollArea* page) {
    const QWidget* text = editor;
    if (const auto* scroller = qobject_cast<const QAbstractScrollArea*>(editor))
        text = scroller->viewport();
    const QRect whole(text->mapToGlobal(QPoint(0, 0)), text->size());
    QRegion seen =
        QRegion(whole).intersected(QRect(page->viewport()->mapToGlobal(QPoint(0, 0)), page->viewport()->size()));
    const int line = editor->fontMetrics().lineSpacing();
    int lines = 0;
    for (int top = whole.top(); top + line <= whole.top() + whole.height(); top += line)
        if (QRegion(whole.left(), top, whole.width() / 2, line).subtracted(seen).isEmpty())
            ++lines;
    return lines;
}

/// The first button of a shown notice that is cut when the notices are scrolled to that notice's top edge, as
/// reading down to it would leave them: a notice taller than the room it is given still offers its action there.
QString firstActionCutAtItsNotice(QScrollArea* notices) {
    QWidget* column = notices->widget();
    for (QWidget* notice : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!notice->isVisibleTo(column))
            continue;
        notices->verticalScrollBar()->setValue(notice->y());
        for (const QPushButton* button : notice->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(notice))
                continue;
            const QRect at(button->mapTo(notices->viewport(), QPoint()), button->size());
            if (!notices->viewport()->rect().contains(at))
                return QStringLiteral("\"%1\" of %2 lies at y %3 to %4 of the notices' %5")
                    .arg(button->text(), QString::fromLatin1(notice->metaObject()->className()))
                    .arg(at.top())
                    .arg(at.bottom())
                    .arg(notices->viewport()->height());
        }
    }
    notices->verticalScrollBar()->setValue(0);
    return {};
}

/// Whether all of `widget` shows in `window`: within each widget that holds it, the scrolling views included.
bool showsWhole(const QWidget* widget, const QWidget* window) {
    const QRect whole(widget->mapTo(window, QPoint()), widget->size());
    QRect seen = whole;
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        seen &= QRect(up->mapTo(window, QPoint()), up->size());
    return !whole.isEmpty() && (seen & window->rect()) == whole;
}

} // namespace

/**
 * The main window on a small screen (what a 720 × 480 display with a desktop panel leaves): it opens within the
 * room, and with a banner, the suggested documents and five version chips shown every control is whole
 * (the workbench scrolls), the note keeps a height to write in, and the rendered/raw toggle stays in its bar.
 */
class TestWorkbenchFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        Q_INIT_RESOURCE(resources);
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void theWorkbenchFitsASmallScreen_data() {
        QTest::addColumn<bool>("atMinimum");
        QTest::newRow("as it opens") << false;
        QTest::newRow("minimum") << true;
    }
    void theWorkbenchFitsASmallScreen() {
        QFETCH(bool, atMinimum);
        BusyWorkbench bench(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".conf")));
        MainWindow window(bench.settings, bench.updater, bench.session, bench.commands, &bench.history);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(window.screen()->availableGeometry().size(), QSize(720, 448));
        const QSize room = test::windowRoom(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
                 qPrintable(QStringLiteral("opens at %1×%2").arg(window.width()).arg(window.height())));
        if (atMinimum)
            window.resize(window.minimumSize());
        bench.fill();
        QVERIFY(test::processEventsUntilQuiet()); // the workspace refreshes on the next turn, then lays itself out

        WorkspaceView* workspace = window.workspace();
        QVERIFY(workspace->speechModelBanner()->isVisible());
        QVERIFY(workspace->suggestions()->isVisible());
        QVERIFY(!workspace->suggestions()->chips().isEmpty());
        const QString fault = test::firstFault(workspace, &window);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        NotePanel* note = workspace->notePanel();
        const int lines = note->currentEditor()->height() / note->currentEditor()->fontMetrics().lineSpacing();
        QVERIFY2(lines >= 5, qPrintable(QStringLiteral("the note has room for %1 lines").arg(lines)));
        QWidget* toggle = note->renderToggle();
        QVERIFY(toggle->isVisible());
        const QRect toggleOnCard(toggle->mapTo(note, QPoint(0, 0)), toggle->size());
        QVERIFY2(note->rect().contains(toggleOnCard), "the rendered/raw toggle is pushed out of the bar");
        QCOMPARE(note->versionBar()->chipTitles().size(), 6);
    }

    // The open diagnostics of a dictation and its enhancement take a share of the window, their rows scrolling
    // within it, and the page keeps the note below them in view with lines to write in: on a quiet workbench and
    // on a busy one alike.
    void theOpenDiagnosticsLeaveTheNoteInView_data() {
        QTest::addColumn<bool>("busy"); // the speech model's banner, the suggested documents and five versions
        QTest::newRow("quiet workbench") << false;
        QTest::newRow("busy workbench") << true;
    }
    void theOpenDiagnosticsLeaveTheNoteInView() {
        QFETCH(bool, busy);
        BusyWorkbench bench(m_dir.filePath(QStringLiteral("diagnostics-%1.conf").arg(busy)));
        MainWindow window(bench.settings, bench.updater, bench.session, bench.commands, &bench.history);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (busy)
            bench.fill();
        measureARun(bench.session);
        WorkspaceView* workspace = window.workspace();
        QSignalSpy rowsLaidOut(workspace->diagnostics(), &DiagnosticsPanel::rowsLaidOut);
        workspace->diagnostics()->setExpanded(true);
        QTRY_VERIFY(!rowsLaidOut.isEmpty());
        QVERIFY(test::processEventsUntilQuiet());

        QCOMPARE(workspace->speechModelBanner()->isVisible(), busy);
        const QStringList rows = workspace->diagnostics()->shownRows();
        QVERIFY(rows.size() > 15);
        const auto* page = workspace->findChild<QScrollArea*>(QStringLiteral("page"));
        QVERIFY(page);
        const auto inViewport = [page](const QWidget* widget) {
            return QRect(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size())
                .intersected(page->viewport()->rect());
        };
        // The diagnostics are open in view, not folded away to make room.
        const auto* firstGroup = workspace->diagnostics()->findChild<QLabel*>(QStringLiteral("groupTitle"));
        QVERIFY(firstGroup && firstGroup->isVisible());
        QCOMPARE(inViewport(firstGroup).size(), firstGroup->size());
        QWidget* editor = workspace->notePanel()->currentEditor();
        QVERIFY(editor->isVisible());
        const int lines = inViewport(editor).height() / editor->fontMetrics().lineSpacing();
        QVERIFY2(
            lines >= 3,
            qPrintable(
                QStringLiteral("%1 lines of the note in view, %2 diagnostics rows open").arg(lines).arg(rows.size())));

        // A banner that comes later takes its room from the rows, each notice offering its button once the notices
        // are scrolled to it, and the note keeps its lines in view below; on the quiet workbench the page goes back
        // up to it. (On the busy one the small screen has no room for both the notices and the note's lines: the
        // note keeps its lines.)
        bench.session.setLlmModelPrep(ModelPrepState::failed(QStringLiteral("Couldn't download the on-device LLM.")));
        QVERIFY(test::processEventsUntilQuiet());
        QVERIFY(workspace->localModelBanner()->isVisible());
        auto* notices = workspace->findChild<QScrollArea*>(QStringLiteral("notices"));
        if (!busy)
            QVERIFY(showsWhole(notices, &window));
        const QString cut = firstActionCutAtItsNotice(notices);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        const int linesAfter = inViewport(editor).height() / editor->fontMetrics().lineSpacing();
        QVERIFY2(linesAfter >= 3, qPrintable(QStringLiteral("%1 lines of the note in view").arg(linesAfter)));
    }

    // A prompt with a 170-character title: the picker shows its start, cut with "…", the toolbar stays within
    // the window (no sideways scrolling; Clear where it can be clicked) and the menu fits the screen.
    void aLongPromptTitleLeavesTheToolbarInTheWindow() {
        BusyWorkbench bench(m_dir.filePath(QStringLiteral("long-title.conf")));
        MainWindow window(bench.settings, bench.updater, bench.session, bench.commands, &bench.history);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PromptPreset preset;
        preset.id = QStringLiteral("long");
        preset.title = QStringLiteral("Comprehensive consultation summary with history, examination, assessment, "
                                      "plan, medication changes, referrals, follow-up appointments, and safety-netting")
                           .leftJustified(170, u'.');
        QCOMPARE(preset.title.size(), 170);
        bench.session.setAvailablePrompts({preset});
        bench.session.setSelectedPromptKey(preset.id);
        QVERIFY(test::processEventsUntilQuiet());

        WorkspaceView* workspace = window.workspace();
        const auto* page = workspace->findChild<QScrollArea*>(QStringLiteral("page"));
        QCOMPARE(page->horizontalScrollBar()->maximum(), 0);
        QList<QWidget*> controls{workspace->promptPicker()};
        for (QToolButton* button : workspace->toolbar()->findChildren<QToolButton*>())
            if (button->isVisible())
                controls.append(button);
        const QString outside = firstOutside(controls, &window);
        QVERIFY2(outside.isEmpty(), qPrintable(outside + QStringLiteral(" is outside the window")));

        const QString shown = workspace->promptPicker()->shownTitle();
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() > 8 && preset.title.startsWith(shown.chopped(1)),
                 qPrintable(shown));
        QMenu* menu = workspace->promptPicker()->menu();
        Q_EMIT menu->aboutToShow();
        QVERIFY(menu->actions().constFirst()->text().endsWith(QChar(0x2026)));
        QVERIFY(menu->sizeHint().width() <= window.screen()->availableGeometry().width());
    }

    // A notice that comes after the window was laid out, or wraps to more lines later, takes the room the note can
    // give and stands on the screen with its button, as one shown at start: whole in a 1280 × 800 window, at least
    // its first lines and its button in the window as it opens on the small screen, with a 16-point font too.
    void aNoticeThatComesLaterTakesItsRoom_data() {
        QTest::addColumn<QSize>("size");     // none: as the window opens on the small screen
        QTest::addColumn<int>("fontPoints"); // 0: the desktop's
        QTest::addColumn<bool>("wraps");     // its one line is replaced by a message of several lines
        QTest::newRow("1280 × 800") << QSize(1280, 800) << 0 << false;
        QTest::newRow("1280 × 800, then wrapping") << QSize(1280, 800) << 0 << true;
        QTest::newRow("small screen") << QSize() << 0 << false;
        QTest::newRow("small screen, 16 pt") << QSize() << 16 << false;
        QTest::newRow("small screen, 16 pt, then wrapping") << QSize() << 16 << true;
    }
    void aNoticeThatComesLaterTakesItsRoom() {
        QFETCH(QSize, size);
        QFETCH(int, fontPoints);
        QFETCH(bool, wraps);
        const QFont desktopFont = QApplication::font();
        const auto restoreFont = qScopeGuard([&desktopFont] { QApplication::setFont(desktopFont); });
        if (fontPoints) {
            QFont large = desktopFont;
            large.setPointSize(fontPoints);
            QApplication::setFont(large);
        }
        BusyWorkbench bench(m_dir.filePath(QStringLiteral("later-%1.conf").arg(QTest::currentDataTag())));
        MainWindow window(bench.settings, bench.updater, bench.session, bench.commands, &bench.history);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (size.isValid())
            window.resize(size);
        QVERIFY(test::processEventsUntilQuiet());
        WorkspaceView* workspace = window.workspace();
        auto* notices = workspace->findChild<FittingScrollArea*>(QStringLiteral("notices"));
        QVERIFY(notices);
        QVERIFY(!notices->isVisible());

        bench.session.setModelPrepState(
            ModelPrepState::failed(QStringLiteral("The download failed. Check the connection and press Retry.")));
        QVERIFY(test::processEventsUntilQuiet());
        const int before = notices->height();
        if (wraps) {
            bench.session.setModelPrepState(ModelPrepState::failed(
                QStringLiteral("The download failed. Without it, copy ggml-parakeet-tdt-0.6b-v3-q8_0.bin into "
                               "/var/lib/vantrel/models/parakeet-tdt-0.6b-v3 and press Retry. Its SHA-256 is "
                               "4d64e9e96c2792186d072fde0034df0ad670cf680a2f53069052ead827fd600e.")));
            QVERIFY(test::processEventsUntilQuiet());
        }

        ModelBanner* banner = workspace->speechModelBanner();
        QVERIFY(banner->isVisible());
        const int whole = notices->wholeHeightForWidth(notices->width());
        const QString measured = QStringLiteral("the notices %1 px high of %2 (%3 before it wrapped)")
                                     .arg(notices->height())
                                     .arg(whole)
                                     .arg(before);
        if (size.isValid())
            QVERIFY2(notices->height() == whole, qPrintable(measured));
        else
            QVERIFY2(notices->height() >= std::min(whole, 2 * notices->fontMetrics().lineSpacing()),
                     qPrintable(measured));
        QVERIFY2(before > 0, qPrintable(measured));
        QVERIFY2(showsWhole(banner->retryButton(), &window), qPrintable(measured));
    }

    // Whatever the workbench shows above the note (banners, the suggested documents, the open diagnostics), the
    // note keeps four lines in view, no control leaves the window or lies over a neighbour, each notice scrolled to
    // shows its buttons, and the page does not scroll sideways; with the desktop's font and with a 16-point one. Run at
    // scale 1.5 as well, where the small screen is 480 × 298 of the window's pixels, fewer than the control bar and
    // the note's lines take together: there the page scrolls down to the note, whose lines must fit its view.
    void theNoteKeepsFourLinesWhateverIsOpen_data() {
        QTest::addColumn<int>("fontPoints"); // 0: the desktop's
        QTest::addColumn<bool>("banners");
        QTest::addColumn<bool>("suggestions");
        QTest::addColumn<bool>("diagnostics");
        for (const int points : {0, 16}) {
            const QByteArray font = points ? QByteArray(", 16 pt") : QByteArray();
            QTest::addRow("nothing open%s", font.constData()) << points << false << false << false;
            QTest::addRow("diagnostics%s", font.constData()) << points << false << false << true;
            QTest::addRow("suggestions, diagnostics%s", font.constData()) << points << false << true << true;
            QTest::addRow("every banner, suggestions, diagnostics%s", font.constData())
                << points << true << true << true;
        }
    }
    void theNoteKeepsFourLinesWhateverIsOpen() {
        QFETCH(int, fontPoints);
        QFETCH(bool, banners);
        QFETCH(bool, suggestions);
        QFETCH(bool, diagnostics);
        const QFont desktopFont = QApplication::font();
        const auto restoreFont = qScopeGuard([&desktopFont] { QApplication::setFont(desktopFont); });
        if (fontPoints) {
            QFont large = desktopFont;
            large.setPointSize(fontPoints);
            QApplication::setFont(large);
        }
        BusyWorkbench bench(m_dir.filePath(QStringLiteral("room-%1.conf").arg(QTest::currentDataTag())));
        MainWindow window(bench.settings, bench.updater, bench.session, bench.commands, &bench.history);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        const QSize room = test::windowRoom(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
                 qPrintable(QStringLiteral("opens at %1×%2").arg(window.width()).arg(window.height())));
        // The window manager keeps a window at least as large as it says: that too fits the screen.
        const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint());
        QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                 qPrintable(QStringLiteral("at least %1×%2").arg(least.width()).arg(least.height())));

        // In the order of a dictation: the diagnostics opened while recording, then the enhance's results.
        WorkspaceView* workspace = window.workspace();
        if (diagnostics) {
            measureARun(bench.session);
            QSignalSpy rowsLaidOut(workspace->diagnostics(), &DiagnosticsPanel::rowsLaidOut);
            workspace->diagnostics()->setExpanded(true);
            QTRY_VERIFY(!rowsLaidOut.isEmpty());
            QVERIFY(test::processEventsUntilQuiet());
        }
        if (suggestions)
            bench.fillNote();
        if (banners) {
            bench.session.setModelPrepState(ModelPrepState::failed(
                QStringLiteral("The download failed. Without it, copy ggml-parakeet-tdt-0.6b-v3-q8_0.bin into "
                               "/var/lib/vantrel/models/parakeet-tdt-0.6b-v3 and press Retry. Its SHA-256 is "
                               "4d64e9e96c2792186d072fde0034df0ad670cf680a2f53069052ead827fd600e.")));
            bench.session.setLlmModelPrep(
                ModelPrepState::failed(QStringLiteral("Couldn't download the on-device LLM.")));
            bench.session.setPdfImportStatus(
                QStringLiteral("Reading referral-from-the-cardiology-clinic.pdf: page 3 of 9"));
            bench.session.setIsDetectingRecipient(true);
            bench.session.setEnhanceError(
                QStringLiteral("The transcript was not enhanced. The Bedrock proxy did not answer; check the "
                               "connection, then press Retry."),
                SessionStore::ErrorRetry::enhance);
        }
        QVERIFY(test::processEventsUntilQuiet());
        if (suggestions)
            QVERIFY(!workspace->suggestions()->chips().isEmpty());
        auto* page = workspace->findChild<QScrollArea*>(QStringLiteral("page"));
        QVERIFY(page);
        QCOMPARE(page->horizontalScrollBar()->maximum(), 0);
        const QString beyond = firstBeyondTheSides(workspace, &window);
        QVERIFY2(beyond.isEmpty(), qPrintable(beyond));
        const QString fault = test::firstFault(workspace, &window);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        if (banners) {
            const QString cut =
                firstActionCutAtItsNotice(workspace->findChild<QScrollArea*>(QStringLiteral("notices")));
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }

        QWidget* editor = workspace->notePanel()->currentEditor();
        QVERIFY(editor->isVisible());
        if (window.devicePixelRatio() > 1) // scrolled as the user would: down to the note's first line
            page->verticalScrollBar()->setValue(editor->mapTo(page->widget(), QPoint(0, 0)).y());
        const int lines = noteLinesInView(editor, page);
        QVERIFY2(lines >= 4, qPrintable(QStringLiteral("%1 lines of the note in view").arg(lines)));
    }
};

QTEST_MAIN(TestWorkbenchFit)
#include "TestWorkbenchFit.moc"
