// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "enhance/CloudBoundText.h"
#include "evidence/ui/ContextCartPanel.h"
#include "platform/ui/ApplicationLook.h"
#include "platform/ui/Popover.h"
#include "prompts/ui/PromptEditor.h"
#include "prompts/ui/PromptGalleryView.h"
#include "prompts/ui/PromptsSettingsTab.h"
#include "records/SmartEditReceipt.h"
#include "session/SessionStore.h"
#include "settings/ui/SettingsWindowFixture.h"
#include "smartedits/SmartEditSuggestion.h"
#include "smartedits/ui/SmartEditReceiptChip.h"
#include "smartedits/ui/SmartEditSaveSheet.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryCrypto.h"
#include "support/DeliveredEvents.h"
#include "support/DesktopPalette.h"
#include "support/SmartEditFixture.h"
#include "support/TextContrast.h"
#include "workspace/UpdaterViewModel.h"
#include "workspace/ui/MainWindow.h"
#include "workspace/ui/ModelBanner.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/SuggestedDocumentsStrip.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

/// The desktop's palette as the platform theme hands it over, then the application's own look, as at start-up.
void startOnDesktop(bool dark) {
    // The light run sets the style's standard palette explicitly, the same one cleanup puts back,
    // so a dark palette from another row cannot linger.
    QApplication::setPalette(dark ? test::darkDesktopPalette() : QApplication::style()->standardPalette());
    applyApplicationLook();
}

// The status is fixed to willDo because these intents are there to be shown as chips.
DetectedIntent intent(const QString& kind, const QString& evidence, std::optional<QString> target = std::nullopt) {
    return {QUuid::createUuid(), kind, IntentStatus::willDo, evidence, std::move(target)};
}

// A receipt for one applied edit, with parts that agree: the edit replaces "mm Hg" by "mmHg", the
// entry records that replacement, and the source "120/80 mm Hg" becomes "120/80 mmHg".
SmartEditReceipt appliedReceipt() {
    const SmartEdit edit =
        test::replacingEdit(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg"));
    SmartEditReceipt receipt;
    receipt.chain = {edit};
    receipt.entries = {{QUuid::createUuid(),
                        edit.id,
                        edit.name,
                        {{QStringLiteral("mm Hg"), QStringLiteral("mmHg"), std::nullopt}},
                        true}};
    receipt.sourceText = QStringLiteral("120/80 mm Hg");
    receipt.appliedText = QStringLiteral("120/80 mmHg");
    return receipt;
}

/// What `window` shows now that reads too faintly, under the heading `what`; nothing when all of it reads.
/// The window's picture stays in the test's build folder, named after `what` and the desktop.
QString unreadable(QWidget* window, const QString& what) {
    // Each run of characters other than letters becomes one hyphen. "Save as SmartEdit, removing"
    // on the light desktop is stored as save-as-smartedit-removing-light-desktop.png. Headings
    // must therefore differ in their letters, or one picture overwrites another.
    const QString name = QString(what).replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("-"));
    // Saved before the texts are judged, so there is a picture to look at whether or not the check
    // passes.
    window->grab().save(
        QStringLiteral(VANTREL_OUTPUT_DIR "/%1-%2.png")
            .arg(name.toLower(),
                 QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    const QList<test::LowContrastText> found = test::lowContrastTexts(window);
    // Callers append the result to one string and check it at the end, so a single run lists the
    // faint texts of every view and not just the first.
    return found.isEmpty() ? QString() : what + QStringLiteral(":\n") + test::describe(found) + QLatin1Char('\n');
}

} // namespace

/**
 * Every text the application draws keeps WCAG AA contrast (4.5:1, 3:1 for large text) against the ground it is
 * drawn on, under a light and a dark desktop palette: the workbench with its banners and strips, History, the
 * sheets and popovers it opens, and each Settings tab with the prompt library's sheets. Text colours come from
 * the palettes and style sheets the widgets use; grounds are read from a grab, so a light card under a
 * desktop-coloured text shows up. The grabs stay in the test's build folder.
 */
class TestTextContrast : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Shared by the three data functions; the row names also end up in the picture file names.
    static void desktops() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light desktop") << false;
        QTest::newRow("dark desktop") << true;
    }

private Q_SLOTS:
    void initTestCase() {
        // Registers the compiled-in resources by hand, which Qt requires when they are linked from
        // a static library.
        Q_INIT_RESOURCE(resources);
        // Swallows log lines so that they do not mix with the test's output.
        log::setPrintSinkForTesting([](const QString&) {});
    }
    void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    void workbenchTextsRead_data() { desktops(); }
    void workbenchTextsRead() {
        QFETCH(bool, dark);
        startOnDesktop(dark);
        QString problems;
        // The flag is formatted as a number, giving workbench-0.conf for light and
        // workbench-1.conf for dark, so the two runs share no settings.
        Settings settings(m_dir.filePath(QStringLiteral("workbench-%1.conf").arg(dark)));
        // Has to be on before the cloud text is prepared below, as the refusal depends on it.
        settings.setValue(SettingsKeys::redactPII, true);
        UpdaterViewModel updater;
        SessionStore session(settings);
        ActionStore library(settings);
        session.setActionLookup([&library](const QString& id) { return library.enabledAction(id).has_value(); });
        WorkspaceView::Commands commands;
        // Reports completion at once; the other commands do nothing, since this test only looks at
        // the window.
        commands.startRecording = [](WorkspaceView::Done done) { done(); };
        commands.importAudio = [](const QString&) {};
        commands.startEnhance = [] {};
        commands.sendRefusedWithPatternOnlyRedaction = [] {};
        commands.prepareLocalLLM = [](WorkspaceView::Done) {};
        commands.runOrCancelNoteCommand = [](LineEditSurface*) {};
        commands.actionLibrary = &library;
        commands.suggestions.generateDocument = [](const DetectedIntent&) { return Task(); };
        commands.suggestions.downloadIntentModel = [] { return Task(); };
        DictationHistoryStore history(HistoryCrypto(), settings);
        // Declared after everything it is given by reference or pointer, so it is destroyed before
        // them.
        MainWindow window(settings, updater, session, commands, &history);
        // The window lives on the stack, so Qt must not delete it when it is closed.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(1280, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Every banner and strip at once: the speech model failed, a refused cloud send, detected documents.
        session.setModelPrepState(ModelPrepState::failed(QStringLiteral("The download failed.")));
        session.setTranscriptText(QStringLiteral("Patient seen today. Plan: review in two weeks."));
        session.setDetectedIntents(
            {intent(QStringLiteral("followUp"), QStringLiteral("review in two weeks")),
             intent(QStringLiteral("referral"), QStringLiteral("refer"), QStringLiteral("Cardiology"))});
        std::optional<QString> refusal; // the cloud text's own refusal: redaction on, no on-device check
        const CloudBoundText cloudText(settings, {});
        // The answer arrives through the callback. An empty `refusal` means no answer yet, while
        // an empty string would mean that the text was accepted.
        cloudText.prepare(QStringLiteral("Anna Quellan"), {}, {}, &window, CancelToken(),
                          [&](Result<CloudBoundText::Prepared> prepared) {
                              refusal = prepared ? QString() : prepared.error().message;
                          });
        QTRY_VERIFY(refusal.has_value());
        // Shows the real refusal message instead of a made-up one, so the texts judged are those
        // the application would show.
        session.setEnhanceError(*refusal);
        // Lets the widgets take in the session changes and lay themselves out before the picture
        // is taken.
        QVERIFY(test::processEventsUntilQuiet());
        WorkspaceView* workspace = window.workspace();
        // These three checks make sure that the banner, the strip and the send button are really
        // in the picture; a hidden one would pass unread.
        QVERIFY(workspace->speechModelBanner()->isVisible());
        QVERIFY(workspace->suggestions()->isVisible());
        QVERIFY(workspace->notePanel()->patternOnlySendButton()->isVisible());
        problems += unreadable(&window, QStringLiteral("workbench"));

        workspace->showContextCart();
        QVERIFY(workspace->contextCart());
        QVERIFY(QTest::qWaitForWindowExposed(workspace->contextCart()));
        problems += unreadable(workspace->contextCart(), QStringLiteral("context cart"));
        // Closes the top-level window that holds the cart, so it is out of the way before the
        // switch to History.
        workspace->contextCart()->window()->close();

        const QList<QPushButton*> sections = workspace->findChildren<QPushButton*>(QStringLiteral("sectionButton"));
        // The click below takes the last button to be History, so a change in the number of
        // sections has to fail here.
        QCOMPARE(sections.size(), 2);
        sections.last()->click(); // History
        QVERIFY(test::processEventsUntilQuiet());
        problems += unreadable(&window, QStringLiteral("history"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void sheetAndReceiptTextsRead_data() { desktops(); }
    void sheetAndReceiptTextsRead() {
        QFETCH(bool, dark);
        startOnDesktop(dark);
        QString problems;
        const QString note = QStringLiteral("Seen today.\nBP: not recorded\nPlan: rest");
        // The passage is the note's whole second line, and the same text appears in `note`, from
        // which the draft is made.
        SmartEditSaveSheet sheet(*SmartEditSuggestion::makeDraft(
            QStringLiteral("BP: not recorded"), note, QUuid::createUuid(), std::nullopt, EnhanceProviderID::bedrock));
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        problems += unreadable(&sheet, QStringLiteral("Save as SmartEdit, removing"));
        // The sheet stays open and only its choice changes, so the second reading covers the texts
        // that go with rewriting.
        sheet.findChild<QPushButton*>(QStringLiteral("option2"))->click(); // rewriting
        problems += unreadable(&sheet, QStringLiteral("Save as SmartEdit, rewriting"));
        sheet.close();

        QWidget host;
        auto* chip = new SmartEditReceiptChip(&host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        chip->present(QUuid::createUuid(), appliedReceipt(), true);
        // The popover may not exist right after present(), so this polls for the object first and
        // then for its visibility.
        QTRY_VERIFY(chip->popover() && chip->popover()->isVisible());
        problems += unreadable(&host, QStringLiteral("receipt chip"));
        // Read separately from the host, under its own heading and in its own picture.
        problems += unreadable(chip->popover(), QStringLiteral("receipt popover"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void settingsTabsRead_data() { desktops(); }
    void settingsTabsRead() {
        QFETCH(bool, dark);
        startOnDesktop(dark);
        QString problems;
        test::SettingsWindowFixture fixture(m_dir.filePath(QStringLiteral("settings-%1.conf").arg(dark)));
        // One edit that replaces text and one that deletes a line, so the settings have both kinds
        // to draw.
        fixture.smartEdits.add(
            test::replacingEdit(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg")));
        fixture.smartEdits.add(test::lineDeletingEdit(QStringLiteral("Empty vitals")));
        // The microphone and the model's availability are passed in, so the pages look the same
        // whatever the machine has.
        SettingsWindow window(fixture.dependencies(
            QStringLiteral("com.vantrel.test.contrast"), {QStringLiteral("FakeMic")},
            SystemLanguageModel::Availability{SystemLanguageModel::UnavailableReason::notDownloaded}));
        window.resize(1400, 1600); // wide enough for every tab, tall enough for all of each page
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Goes by the tab count, so a tab added later is checked without a change here. Each page
        // has to be made current, as only the current one is drawn.
        for (int index = 0; index < window.tabs()->count(); ++index) {
            window.tabs()->setCurrentIndex(index);
            QVERIFY(test::processEventsUntilQuiet());
            // The tab's own text in the heading gives each page its own entry in the report and
            // its own picture.
            problems += unreadable(&window, QStringLiteral("Settings ▸ ") + window.tabs()->tabText(index));
        }
        // The prompt library's sheets: a new prompt and the gallery.
        auto* prompts = window.findChild<PromptsSettingsTab*>();
        QVERIFY(prompts);
        // addNew and browseGallery return the sheet they open, which is read as a window of its
        // own and closed before the next step.
        PromptEditor* editor = prompts->addNew();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        problems += unreadable(editor, QStringLiteral("New Prompt"));
        editor->close();
        PromptGalleryView* gallery = prompts->browseGallery();
        QVERIFY(QTest::qWaitForWindowExposed(gallery));
        problems += unreadable(gallery, QStringLiteral("Prompt gallery"));
        gallery->close();
        // Comes last on purpose: a check inside the loop would stop at the first tab with a faint
        // text.
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

QTEST_MAIN(TestTextContrast)
#include "TestTextContrast.moc"
