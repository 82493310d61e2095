// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsWindowFixture.h"
#include "commands/TextReplacement.h"
#include "commands/ui/ReplacementEditor.h"
#include "core/Log.h"
#include "prompts/GalleryPrompt.h"
#include "prompts/ui/GalleryPreview.h"
#include "prompts/ui/PromptEditor.h"
#include "prompts/ui/PromptGalleryView.h"
#include "settings/ui/SettingsWindow.h"
#include "smartedits/SmartEditSuggestion.h"
#include "smartedits/ui/SmartEditEditor.h"
#include "smartedits/ui/SmartEditSaveSheet.h"
#include "support/WindowFitChecks.h"

#include <QDialog>
#include <QScreen>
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

} // namespace

/**
 * The settings window and every dialog and sheet on a small screen: each opens within what a 720 × 480 screen
 * with a desktop panel leaves for a window and shows each of its controls whole (scrolling where it scrolls),
 * none squeezed and none lying over another; the settings window also at its minimum size, with every tab of
 * its tab bar on show.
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
