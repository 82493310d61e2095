// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryCrypto.h"
#include "support/DeliveredEvents.h"
#include "support/DesktopPalette.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/ui/DiagnosticsPanel.h"
#include "workspace/ui/MainWindow.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/PromptPicker.h"
#include "workspace/ui/WaveformStrip.h"
#include "workspace/ui/WorkbenchToolbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

/// Pixels of `widget` (within `area`, else all of it) as the window shows them that are dark enough to be text
/// on a light card: white or light grey text on the card has none.
int darkPixels(QWidget* window, QWidget* widget, QRect area = {}) {
    // A default-constructed QRect is null, which selects the whole widget.
    const QRect inWidget = area.isNull() ? widget->rect() : area;
    // The window is grabbed, not the widget, so the card behind the text and anything lying over
    // it are in the image. mapTo needs `window` to be an ancestor of `widget`.
    const QImage image = window->grab(QRect(widget->mapTo(window, inWidget.topLeft()), inWidget.size())).toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 150;
    return dark;
}

/// Whether `widget` lies wholly inside the page's visible area.
bool wholeOnPage(QWidget* widget, QScrollArea* page) {
    // Both rectangles are in the viewport's coordinates, so the current scroll position counts: a
    // widget scrolled partly out of view fails.
    const QRect onViewport(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size());
    return page->viewport()->rect().contains(onViewport);
}

} // namespace

/**
 * The main window as a person sees it, under a light and a dark desktop palette and at its minimum and usual
 * sizes: every control of the workbench is on screen without scrolling, the text on the light cards is dark,
 * and the placeholder keeps clear of the line numbers. The screenshots stay in the test's build folder.
 */
class TestWindowLooks : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        // Qt needs this explicit call when resources are linked in from a static library.
        Q_INIT_RESOURCE(resources);
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void workbenchFitsAndReads_data() {
        // The row names also become the names of the settings files and the screenshots, so they
        // must stay unique and valid in a file name.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light-minimum") << false << QSize(720, 480);
        QTest::newRow("dark-minimum") << true << QSize(720, 480);
        QTest::newRow("light-usual") << false << QSize(1100, 760);
        QTest::newRow("dark-usual") << true << QSize(1100, 760);
    }
    void workbenchFitsAndReads() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // The palette is copied before it is changed, and the guard restores it even when a
        // failing QVERIFY returns early. Declared first, it runs last, after the window is gone.
        const auto restoreDesktop =
            qScopeGuard([desktop = QApplication::palette()] { QApplication::setPalette(desktop); });
        QApplication::setPalette(dark ? test::darkDesktopPalette() : QApplication::style()->standardPalette());
        Settings settings(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".conf")));
        UpdaterViewModel updater;
        SessionStore session(settings);
        WorkspaceView::Commands commands;
        // Reports completion at once, so a caller waiting for `done` is not left hanging; the
        // other commands do nothing.
        commands.startRecording = [](WorkspaceView::Done done) { done(); };
        commands.importAudio = [](const QString&) {};
        commands.startEnhance = [] {};
        commands.runOrCancelNoteCommand = [](LineEditSurface*) {};
        DictationHistoryStore history(HistoryCrypto(), settings);
        {
            // The inner block destroys the window before the settings, session and history it was
            // given.
            MainWindow window(settings, updater, session, commands, &history);
            // The window lives on the stack, so Qt must not delete it when it closes.
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            window.resize(size);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            session.setModelPrepState(ModelPrepState::ready());
            session.setTranscriptText(QStringLiteral("Patient seen today. Plan: review in two weeks."));
            QVERIFY(test::processEventsUntilQuiet()); // the views refresh on the next turn, then lay themselves out
            QVERIFY(window.grab().save(
                QStringLiteral(VANTREL_OUTPUT_DIR "/window-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));

            WorkspaceView* workspace = window.workspace();
            auto* page = workspace->findChild<QScrollArea*>(QStringLiteral("page"));
            QVERIFY(page);
            // A scroll maximum of 0 means the page's content is no taller than its viewport.
            QCOMPARE(page->verticalScrollBar()->maximum(), 0);
            QList<QWidget*> controls{workspace->levelStrip(), workspace->statusLine(), workspace->promptPicker(),
                                     workspace->diagnostics(), workspace->notePanel()};
            // Buttons that are themselves hidden are skipped; the ones collected here must pass
            // the same checks as the fixed controls.
            for (QToolButton* button : workspace->toolbar()->findChildren<QToolButton*>())
                if (button->isVisibleTo(workspace))
                    controls.append(button);
            for (QWidget* control : std::as_const(controls)) {
                QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
                QVERIFY2(control->width() > 0 && control->height() > 0, qPrintable(control->objectName()));
                QVERIFY2(wholeOnPage(control, page), qPrintable(control->objectName()));
            }
            // 100 px is room for 14 bars: (100 − 16) / 6.
            QVERIFY(workspace->levelStrip()->width() >= 100);
            QVERIFY(workspace->notePanel()->currentEditor()->height() >= 60);

            // Text on the light cards is drawn dark whatever the desktop's palette.
            auto* speakers = workspace->findChild<QCheckBox*>(QStringLiteral("speakerLabelsToggle"));
            QVERIFY(speakers);
            // Only the label's part of the check box is examined, since dark pixels of the box
            // itself would count as text. The style needs the widget's rectangle and state from
            // initFrom to work that part out.
            QStyleOptionButton option;
            option.initFrom(speakers);
            const QRect label = speakers->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, speakers);
            // In the dark rows the desktop's own text colour is light, so a label that took it
            // over would leave hardly any dark pixels here. Asking for more than 20 keeps a few
            // stray ones from passing as text.
            QVERIFY2(darkPixels(&window, speakers, label) > 20, "the Speakers label is not readable on its card");
            QVERIFY2(darkPixels(&window, workspace->statusLine()) > 20, "the word count is not readable on its card");
            QVERIFY2(darkPixels(&window, workspace->diagnostics()) > 20, "Diagnostics is not readable on its card");
            QVERIFY2(darkPixels(&window, workspace->toolbar()->button(WorkbenchToolbar::Action::copy)) > 20,
                     "the Copy caption is not readable");
        }
    }

    void placeholderKeepsClearOfTheLineNumbers() {
        Settings settings(m_dir.filePath(QStringLiteral("ruler.conf")));
        // Set before the window is built, so that the editor has its ruler from the start.
        settings.setValue(SettingsKeys::editorShowLineNumbers, true);
        UpdaterViewModel updater;
        SessionStore session(settings);
        // No commands or history are passed, as this test only looks at geometry. The session gets
        // no transcript either, which leaves the editor empty and the placeholder showing.
        MainWindow window(settings, updater, session);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        NativeTextEditor* editor = window.workspace()->notePanel()->transcriptEditor();
        QLabel* placeholder = window.workspace()->notePanel()->placeholder();
        // Both widgets must be visible first: the rectangles of hidden ones could lie apart and
        // prove nothing.
        QVERIFY(placeholder->isVisible());
        QVERIFY(editor->lineNumberRuler()->isVisible());
        // The ruler and the placeholder are both mapped into the editor's coordinates, since
        // rectangles relative to different parents could not be compared.
        const QRect ruler(editor->lineNumberRuler()->mapTo(editor, QPoint(0, 0)), editor->lineNumberRuler()->size());
        const QRect shown(placeholder->mapTo(editor, QPoint(0, 0)), placeholder->size());
        QVERIFY2(!ruler.intersects(shown), "the placeholder lies over the line numbers");
        // Keeping clear of the ruler is not enough: a placeholder pushed out past the editor's
        // edge would pass the check above, so it must also lie wholly inside.
        QVERIFY(editor->rect().contains(shown));
    }
};

// The class is declared in a .cpp file, so the moc output included below has to follow it to see
// the declaration.
QTEST_MAIN(TestWindowLooks)
#include "TestWindowLooks.moc"
