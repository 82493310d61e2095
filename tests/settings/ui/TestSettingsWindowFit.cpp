// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsWindowFixture.h"
#include "commands/TextReplacement.h"
#include "commands/ui/ReplacementEditor.h"
#include "core/Log.h"
#include "platform/ui/ElidedLabel.h"
#include "prompts/GalleryPrompt.h"
#include "prompts/ui/GalleryPreview.h"
#include "prompts/ui/PromptEditor.h"
#include "prompts/ui/PromptGalleryView.h"
#include "settings/ui/SettingsWindow.h"
#include "smartedits/SmartEditSuggestion.h"
#include "smartedits/ui/SmartEditEditor.h"
#include "smartedits/ui/SmartEditSaveSheet.h"
#include "support/DeliveredEvents.h"
#include "support/WindowFitChecks.h"

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

enum class Dialog { newPrompt, galleryPreview, promptGallery, replacement, smartEditEditor, smartEditSaveSheet };

/// `which` as the settings window (and, for the save sheet, the workbench) opens it, over `fixture`'s stores.
QDialog* openDialog(Dialog which, test::SettingsWindowFixture& fixture, QWidget* parent) {
    switch (which) {
    case Dialog::newPrompt:
        return new PromptEditor(PromptPreset(), {}, {}, parent);
    case Dialog::galleryPreview: {
        GalleryPrompt prompt;
        prompt.galleryId = QStringLiteral("g-soap");
        prompt.version = 1;
        prompt.title = QStringLiteral("SOAP note with a title long enough to wrap on a small screen");
        prompt.description = QStringLiteral("Subjective, objective, assessment and plan, with every heading kept.");
        prompt.body = QStringLiteral("Rewrite the dictation as a SOAP note.\n").repeated(30);
        return new GalleryPreview(prompt, fixture.prompts, parent);
    }
    case Dialog::promptGallery:
        return new PromptGalleryView(fixture.gallery, fixture.prompts, parent);
    case Dialog::replacement:
        return new ReplacementEditor(ReplacementEditor::Purpose::add,
                                     TextReplacement::created(QDateTime::currentDateTimeUtc()), {}, parent);
    case Dialog::smartEditEditor: {
        SmartEdit edit;
        edit.id = QUuid::createUuid();
        edit.name = QStringLiteral("Drop BP lines");
        edit.tier = SmartEditTier::both;
        edit.directiveText = QStringLiteral("Leave out blood pressure.");
        edit.rule = DeterministicRule{LiteralMatcher{QStringLiteral("BP")}, DeleteLineAction{}, std::nullopt};
        edit.examples = {{QUuid::createUuid(), QStringLiteral("BP: not recorded\n"), QString(), QDateTime()}};
        return new SmartEditEditor(edit, {}, {}, parent);
    }
    case Dialog::smartEditSaveSheet:
        return new SmartEditSaveSheet(
            *SmartEditSuggestion::makeDraft(QStringLiteral("BP: not recorded"),
                                            QStringLiteral("Seen today.\nBP: not recorded\nPlan: rest"),
                                            QUuid::createUuid(), std::nullopt, EnhanceProviderID::bedrock),
            parent);
    }
    Q_UNREACHABLE();
    return nullptr;
}

/// How a small screen is made harder to fit.
enum class Look { largeFont, scaled };

/// What a 720 × 448 screen at a scale factor of 1.5 leaves a window, in the pixels widgets are laid out in.
QSize scaledRoom() { return QSize(480, 298) - test::windowFrame; }

/// Why the scroll area around `control` cannot bring all of it on show: its content runs past the viewport
/// with no scroll bar, or further than the bar goes. Empty when each scroll area reaches it.
QString unreachable(QWidget* control) {
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(control))
            continue;
        const int overflow = area->widget()->height() - area->viewport()->height();
        if (overflow > 0 &&
            (!area->verticalScrollBar()->isVisible() || area->verticalScrollBar()->maximum() < overflow))
            return QStringLiteral("below the view, %1 pixels that its scroll bar does not reach").arg(overflow);
    }
    return {};
}

/// Why the focused `control` is not on show: an enclosing scroll area has not scrolled it into its viewport
/// (as much of it as fits there). Empty when it is.
QString outOfView(QWidget* control) {
    for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (!area || !area->viewport()->isAncestorOf(control))
            continue;
        const QRect rect(control->mapTo(area->viewport(), QPoint()), control->size());
        const QRect shown = rect & area->viewport()->rect();
        if (shown.height() < std::min(rect.height(), area->viewport()->height()) ||
            shown.width() < std::min(rect.width(), area->viewport()->width()))
            return QStringLiteral("focused out of view at %1,%2").arg(rect.x()).arg(rect.y());
    }
    return {};
}

/// Presses Tab (or Shift+Tab) from the focused widget until the focus is back where it began; each control it
/// lands on is added to `reached`. Empty, or why the walk failed.
QString walkTabStops(QWidget* window, bool forward, QSet<QWidget*>& reached) {
    QWidget* start = QApplication::focusWidget();
    const qsizetype most = window->findChildren<QWidget*>().size();
    for (qsizetype step = 0; step < most; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            return QStringLiteral("the focus left the window");
        if (focused == start)
            return {};
        reached.insert(focused);
        if (const QString away = outOfView(focused); !away.isEmpty())
            return test::describe(focused) + QStringLiteral(" is ") + away;
    }
    return QStringLiteral("Tab never came back to the tab column");
}

} // namespace

/**
 * The settings window and every dialog and sheet on a small screen: each opens within what a 720 × 480 screen
 * with a desktop panel leaves for a window and shows each of its controls whole (scrolling where it scrolls),
 * none squeezed and none lying over another; the settings window also at its minimum size, with every tab of
 * its tab bar on show. Each page also with a 16-point font, and on that screen scaled by 1.5, its lists empty and
 * with rows: buttons keep the width their text needs, wrapped lines their height, short titles their text, its
 * scroll bar reaches all of it, and Tab reaches each control and scrolls it into view.
 */
class TestSettingsWindowFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    SettingsWindow::Dependencies dependencies(test::SettingsWindowFixture& fixture) {
        return fixture.dependencies(
            QStringLiteral("com.vantrel.test.fit"), {QStringLiteral("FakeMic")},
            SystemLanguageModel::Availability{SystemLanguageModel::UnavailableReason::notDownloaded});
    }

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void everyTabFitsASmallScreen_data() {
        QTest::addColumn<bool>("atMinimum");
        QTest::newRow("as it opens") << false;
        QTest::newRow("minimum") << true;
    }
    void everyTabFitsASmallScreen() {
        QFETCH(bool, atMinimum);
        test::SettingsWindowFixture fixture(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
        SettingsWindow window(dependencies(fixture));
        QCOMPARE(window.screen()->availableGeometry().size(), QSize(720, 448));
        const QSize room = test::windowRoom(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
                 qPrintable(QStringLiteral("opens at %1×%2").arg(window.width()).arg(window.height())));
        if (atMinimum) {
            window.resize(window.minimumSize());
            QCoreApplication::processEvents();
        }

        QTabBar* bar = window.tabs()->tabBar();
        for (int index = 0; index < window.tabs()->count(); ++index) {
            const QString tab = window.tabs()->tabText(index);
            QVERIFY2(bar->rect().contains(bar->tabRect(index)),
                     qPrintable(tab + QStringLiteral(": the tab is cut off")));
            window.tabs()->setCurrentIndex(index);
            QCoreApplication::processEvents();
            const QString fault = test::firstFault(window.tabs()->currentWidget(), &window);
            QVERIFY2(fault.isEmpty(), qPrintable(tab + QStringLiteral(": ") + fault));
        }
    }

    void everyPageFitsALargeFontAndAScaledScreen_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<Look>("look");
        QTest::addColumn<bool>("withItems"); ///< lists with rows, else their empty states
        for (const QString& page : SettingsWindow::tabOrder())
            for (bool withItems : {true, false}) {
                const char* items = withItems ? "with items" : "empty";
                QTest::addRow("%s, %s, at 16 pt", qPrintable(page), items) << page << Look::largeFont << withItems;
                QTest::addRow("%s, %s, at scale 1.5", qPrintable(page), items) << page << Look::scaled << withItems;
            }
    }
    void everyPageFitsALargeFontAndAScaledScreen() {
        QFETCH(QString, page);
        QFETCH(Look, look);
        QFETCH(bool, withItems);
        const auto restoreFont = qScopeGuard([font = QApplication::font()] { QApplication::setFont(font); });
        // 16 points on the small screen; on the scaled one the 10 points desktops start with.
        QFont font = QApplication::font();
        font.setPointSizeF(look == Look::largeFont ? 16 : 10);
        QApplication::setFont(font);
        test::SettingsWindowFixture fixture(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
        fixture.session.setAudioPipelineStatus(QStringLiteral("Capturing from FakeMic at 48 kHz, mixed to mono"));
        if (withItems) {
            for (int event = 0; event < 5; ++event)
                fixture.session.logDebugEvent(QStringLiteral("Model preparation step %1 finished").arg(event));
            fixture.replacements.add(TextReplacement::created(QDateTime::currentDateTimeUtc()));
        } else {
            while (!fixture.prompts.items().isEmpty())
                fixture.prompts.removeAt(0);
        }
        SettingsWindow window(dependencies(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A scaled screen is a smaller one in the pixels widgets are laid out in; the window shrinks as it would
        // have to be shown there.
        const QSize room = look == Look::scaled ? scaledRoom() : test::windowRoom(&window);
        window.setMinimumSize(window.minimumSize().boundedTo(room));
        window.resize(room);
        window.showTab(page);
        QCOMPARE(window.tabs()->tabText(window.tabs()->currentIndex()), page);
        QVERIFY(test::processEventsUntilQuiet());
        QCOMPARE(window.size(), room);

        QWidget* shown = window.tabs()->currentWidget();
        const QString fault = test::firstFault(shown, &window);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QList<QWidget*> controls = test::visibleControls(shown);
        for (QWidget* control : controls) {
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(test::describe(button) + QStringLiteral(" is %1 pixels wide, its text needs %2")
                                                                 .arg(button->width())
                                                                 .arg(button->sizeHint().width())));
            const QString away = unreachable(control);
            QVERIFY2(away.isEmpty(), qPrintable(test::describe(control) + QStringLiteral(" is ") + away));
        }
        // A cap on a wrapped label's height cuts its lines at the top and the bottom; a list's rows too.
        for (QLabel* label : shown->findChildren<QLabel*>())
            if (label->isVisibleTo(shown) && label->wordWrap() && !label->text().isEmpty())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                         qPrintable(test::describe(label) + QStringLiteral(" is %1 pixels high, its lines need %2")
                                                                .arg(label->height())
                                                                .arg(label->heightForWidth(label->width()))));
        // A title is cut at its end only when it is long: one that half its row could show is shown whole.
        for (ElidedLabel* label : shown->findChildren<ElidedLabel*>())
            if (label->isVisibleTo(shown) && label->sizeHint().width() <= label->parentWidget()->width() / 2)
                QVERIFY2(!label->isElided(),
                         qPrintable(label->fullText() + QStringLiteral(" is shown as ") + label->text() +
                                    QStringLiteral(" in a row %1 pixels wide").arg(label->parentWidget()->width())));

        // From the tab column through the page and back, both ways: each control is reached and shown.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSet<QWidget*> reached;
        for (bool forward : {true, false}) {
            window.tabs()->tabBar()->setFocus(Qt::OtherFocusReason);
            const QString walk = walkTabStops(&window, forward, reached);
            QVERIFY2(walk.isEmpty(),
                     qPrintable((forward ? QStringLiteral("Tab: ") : QStringLiteral("Shift+Tab: ")) + walk));
        }
        for (QWidget* control : controls)
            if ((control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && control->isEnabled())
                QVERIFY2(reached.contains(control),
                         qPrintable(test::describe(control) + QStringLiteral(" is never reached by Tab")));
    }

    void everyDialogFitsASmallScreen_data() {
        QTest::addColumn<Dialog>("which");
        QTest::newRow("new prompt") << Dialog::newPrompt;
        QTest::newRow("gallery preview") << Dialog::galleryPreview;
        QTest::newRow("prompt gallery") << Dialog::promptGallery;
        QTest::newRow("text replacement") << Dialog::replacement;
        QTest::newRow("SmartEdit editor") << Dialog::smartEditEditor;
        QTest::newRow("Save as SmartEdit") << Dialog::smartEditSaveSheet;
    }
    void everyDialogFitsASmallScreen() {
        QFETCH(Dialog, which);
        test::SettingsWindowFixture fixture(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
        SettingsWindow window(dependencies(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::unique_ptr<QDialog> dialog(openDialog(which, fixture, &window));
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCoreApplication::processEvents();
        const QSize room = test::windowRoom(dialog.get());
        QVERIFY2(dialog->width() <= room.width() && dialog->height() <= room.height(),
                 qPrintable(QStringLiteral("opens at %1×%2").arg(dialog->width()).arg(dialog->height())));
        const QRect available = dialog->screen()->availableGeometry();
        QVERIFY2(available.contains(dialog->geometry()), "opens over the edge of the screen");
        const QString fault = test::firstFault(dialog.get(), dialog.get());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TestSettingsWindowFit)
#include "TestSettingsWindowFit.moc"
