// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsWindowFixture.h"
#include "actions/ActionStore.h"
#include "actions/ui/ActionsSettingsTab.h"
#include "commands/TextReplacementStore.h"
#include "commands/VoiceCommandStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "platform/ui/AccessibleTree.h"
#include "platform/ui/UnsavedChangeNotice.h"
#include "prompts/PromptGalleryService.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "settings/CloudKeySection.h"
#include "settings/ui/AppearanceSettingsTab.h"
#include "settings/ui/ClinicianProfileSettingsTab.h"
#include "settings/ui/LLMSettingsTab.h"
#include "settings/ui/LogsSettingsTab.h"
#include "settings/ui/MicrophoneSettingsTab.h"
#include "settings/ui/PrivacySettingsTab.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/StatusRow.h"
#include "store/ClinicianProfileStore.h"
#include "support/DeliveredEvents.h"
#include "support/LoopbackServer.h"
#include "support/PromptPresetFixture.h"
#include "support/RefusingSettingsDisk.h"
#include "support/ShownText.h"
#include "support/UnnamedControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <httplib.h>

using namespace vantrel;

// Drives the settings window and its single tabs with keys, clicks and choices, then checks what
// reached the stores, the settings file and the visible controls. Some tests build the whole
// window through SettingsWindowFixture, while others put one tab directly on the stores it needs.
// Every test starts from a new settings path from nextFile(), except the one on refused writes,
// which uses the file on its own disk, so no test reads another's values. initTestCase() runs
// first and sets state for the whole process. Several tests also write to a store or setting
// behind the tab's back, to see that the controls follow.
class TestSettingsTabs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts up before use, so the paths run 1.conf, 2.conf and so on without repeating. A
    // data-driven test calls nextFile() again for each row and so gets a new path each time.
    int m_files = 0;
    QString nextFile() { return m_dir.filePath(QString::number(++m_files) + QStringLiteral(".conf")); }

private Q_SLOTS:
    // Qt Test calls this once, before the first test function. What it sets stays in force for all
    // the tests that follow.
    void initTestCase() {
        AccessibleTree::install(); // the tree a screen reader reads, as the application has it
        log::setPrintSinkForTesting([](const QString&) {});
        // Expected texts below contain formatted numbers such as "2.4 seconds". With a fixed
        // default locale, a machine set to a decimal comma can't change formatting that relies on
        // it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Checks the window as a user first meets it: order, icons, first page, and the two key
    // sequences that close it.
    void windowKeepsTheTabOrderWithIconsAndOpensOnTheFirstTab() {
        test::SettingsWindowFixture fixture(nextFile());
        SettingsWindow::Dependencies deps =
            fixture.dependencies(QStringLiteral("com.vantrel.test.window"), {}, SystemLanguageModel::Availability{});
        SettingsWindow window(std::move(deps));
        QStringList titles;
        for (int i = 0; i < window.tabs()->count(); ++i)
            titles.append(window.tabs()->tabText(i));
        // Whatever tabs this build has, they keep the window's order.
        QStringList expected = SettingsWindow::tabOrder();
        // Drops the titles this window lacks and keeps the rest in order: from A, B, C and a
        // window with A and C, the expected list is A, C. A title unknown to tabOrder(), or one
        // shown twice, still makes the comparison fail.
        expected.removeIf([&](const QString& title) { return !titles.contains(title); });
        QCOMPARE(titles, expected);
        // The filtered comparison above would accept a window with tabs missing, so the tabs that
        // must be there are named one by one.
        for (const char* title : {"Prompts", "Actions", "Profile", "Privacy", "Appearance", "Dictation", "Replacements",
                                  "SmartEdits", "LLM", "Integrations", "Logs"})
            QVERIFY2(titles.contains(QLatin1String(title)), title);
        // Each tab shows its icon, whatever icon theme the desktop has (or none).
        for (int i = 0; i < window.tabs()->count(); ++i)
            QVERIFY2(!window.tabs()->tabIcon(i).isNull(), qPrintable(titles.at(i)));
        QCOMPARE(window.tabs()->currentIndex(), 0);
        QVERIFY(!fixture.settings.contains(SettingsKeys::clinicianProfile)); // opening writes nothing

        // It closes as the desktop's settings windows do.
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))}) {
            // Shown anew in each round, because the key of the round before has closed it. The
            // test also waits for the window to be active, since Qt matches window shortcuts only
            // there.
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keySequence(&window, keys);
            QTRY_VERIFY2(!window.isVisible(), qPrintable(keys.toString()));
        }
    }

    // Compares pictures of the section column with and without the focus, then walks it by
    // keyboard past both ends.
    void theSectionColumnShowsItsFocusAndFollowsTheArrowKeys() {
        test::SettingsWindowFixture fixture(nextFile());
        SettingsWindow window(
            fixture.dependencies(QStringLiteral("com.vantrel.test.window"), {}, SystemLanguageModel::Availability{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTabBar* column = window.tabs()->tabBar();
        QVERIFY(column->focusPolicy() & Qt::TabFocus);
        // The column may already have received the focus when the window became active. Without
        // dropping it first, both pictures could show the focused state and the comparison would
        // mean nothing.
        column->clearFocus();
        QTRY_VERIFY(!column->hasFocus());
        const QImage unfocused = column->grab().toImage();
        column->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(column->hasFocus());
        // Any differing pixel is enough; the test doesn't fix how the focus is to look.
        QVERIFY2(column->grab().toImage() != unfocused, "the focused section looks as before");

        // The column reads top to bottom: Down and Up move through it and stop at its ends.
        QTest::keyClick(column, Qt::Key_Down);
        QCOMPARE(column->currentIndex(), 1);
        // From row 1 the first Up reaches row 0, and the second must leave it there instead of
        // wrapping to the last row.
        QTest::keyClick(column, Qt::Key_Up);
        QTest::keyClick(column, Qt::Key_Up);
        QCOMPARE(column->currentIndex(), 0);
        // One press more than there are rows. With 11 rows, 10 presses reach the last and the
        // other 2 must change nothing; a column that wrapped would end on row 1.
        for (int i = 0; i < column->count() + 1; ++i)
            QTest::keyClick(column, Qt::Key_Down);
        QCOMPARE(column->currentIndex(), column->count() - 1);
    }

    void everyTabStopOfEachPageIsNamed_data() {
        QTest::addColumn<QString>("tab");
        for (const QString& tab : SettingsWindow::tabOrder())
            QTest::newRow(qPrintable(tab)) << tab;
    }
    // Walks the keyboard focus through one page per row, so a failure names the page as well as
    // the controls that lack a name.
    void everyTabStopOfEachPageIsNamed() {
        QFETCH(QString, tab);
        test::SettingsWindowFixture fixture(nextFile());
        SettingsWindow window(
            fixture.dependencies(QStringLiteral("com.vantrel.test.window"), {}, SystemLanguageModel::Availability{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.showTab(tab);
        // Makes sure the asked page is the one in front; otherwise the walk would examine another
        // page under this row's name.
        QCOMPARE(window.tabs()->tabText(window.tabs()->currentIndex()), tab);
        // Gives the walk a known starting point, whatever took the focus when the window opened.
        window.tabs()->tabBar()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(window.tabs()->tabBar()->hasFocus());
        // Tab goes from the section column through the page and back; whatever has the focus has a name.
        const test::FocusAlongTab walked = test::focusAlongTab(&window);
        // A walk that stopped nowhere would also return an empty list of unnamed controls, so the
        // number of stops is checked first.
        QVERIFY(walked.stops > 0);
        QVERIFY2(walked.unnamed.isEmpty(), qPrintable(walked.unnamed.join(u',')));
    }

    // Escape closes the window as well as an open drop-down, so one key press on the popup must
    // not do both.
    void escOnAnOpenDropDownClosesOnlyTheDropDown() {
        test::SettingsWindowFixture fixture(nextFile());
        SettingsWindow window(fixture.dependencies(QStringLiteral("com.vantrel.test.window"),
                                                   {QStringLiteral("FakeMic")}, SystemLanguageModel::Availability{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The place in tabOrder() is used as the tab index. That is right only while the window
        // has all the tabs the order lists before this one.
        window.tabs()->setCurrentIndex(int(SettingsWindow::tabOrder().indexOf(QStringLiteral("Dictation"))));
        // Searched below the current page, so a combo box on another tab can't be picked up.
        auto* dropDown = window.tabs()->currentWidget()->findChild<QComboBox*>();
        QVERIFY(dropDown);
        dropDown->setFocus();
        dropDown->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        // Through the popup's window, as the desktop delivers keys: shortcuts are matched first on that road.
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(test::processEventsUntilQuiet()); // whatever the key caused has happened
        QVERIFY(window.isVisible());
    }

    // Five tabs, each with a full and a read-only disk, make ten rows with names such as "Prompts,
    // full disk".
    void aTabSaysWhenItsChangeDidNotReachTheDiskAndKeepsIt_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("readOnly");
        for (const char* tab : {"Prompts", "Actions", "Profile", "Dictation", "Replacements"}) {
            QTest::addRow("%s, full disk", tab) << QString::fromLatin1(tab) << false;
            QTest::addRow("%s, read-only disk", tab) << QString::fromLatin1(tab) << true;
        }
    }
    // Follows one change through a refused write: the notice appears, the value stays in the store
    // but not on the disk, and the retry button writes it once the disk accepts changes again.
    void aTabSaysWhenItsChangeDidNotReachTheDiskAndKeepsIt() {
        QFETCH(QString, tab);
        QFETCH(bool, readOnly);
        test::RefusingSettingsDisk disk(readOnly); // before the stores, so they end first
        if (!disk.mount())
            QSKIP("a disk of its own needs root");
        test::SettingsWindowFixture fixture(disk.file());
        SettingsWindow window(fixture.dependencies(QStringLiteral("com.vantrel.test.window"),
                                                   {QStringLiteral("FakeMic")}, SystemLanguageModel::Availability{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.tabs()->setCurrentIndex(int(SettingsWindow::tabOrder().indexOf(tab)));
        QWidget* page = window.tabs()->currentWidget();
        auto* notice = page->findChild<UnsavedChangeNotice*>();
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());
        // Refusal begins only after the window is open and the notice is known to be hidden, so a
        // notice seen later comes from the change below.
        disk.refuseWrites();

        // A change with a word of its own, made as the tab makes it.
        const QString word = QStringLiteral("Zebrafinch");
        // Set by each branch to read the changed value back from its store. The captures are by
        // reference, so the store is read when stored() is called, not when the lambda is made.
        std::function<QString()> stored;
        if (tab == u"Prompts") {
            fixture.prompts.add(test::preset(word));
            // For a prompt the word is looked for in the id, and last() relies on add() putting
            // the new preset at the end.
            stored = [&] { return fixture.prompts.items().last().id; };
        } else if (tab == u"Actions") {
            ActionDefinition action = fixture.actions.items().first();
            action.detectionDescription = word;
            fixture.actions.update(action);
            stored = [&] { return fixture.actions.items().first().detectionDescription; };
        } else if (tab == u"Profile") {
            // Typed into the page's own field, while the other branches change the fixture's store
            // directly and so test that the page hears of it.
            QTest::keyClicks(page->findChild<QLineEdit*>(QStringLiteral("name")), word);
            stored = [&] { return fixture.profile.profile().name; };
        } else if (tab == u"Dictation") {
            fixture.commands.setPhrase(word);
            stored = [&] { return fixture.commands.items().first().phrase; };
        } else {
            // This branch takes whatever the tests above didn't match. A new tab in the data rows
            // needs a branch of its own, or it would change a replacement and look for the notice
            // on the wrong page.
            TextReplacement replacement = TextReplacement::created(QDateTime::currentDateTimeUtc());
            replacement.targetText = word;
            replacement.sourceTerms = {QStringLiteral("zf")};
            fixture.replacements.add(replacement);
            stored = [&] { return fixture.replacements.items().last().targetText; };
        }
        QVERIFY(notice->isVisible());
        QVERIFY2(
            notice->text()->text().contains(readOnly ? QStringLiteral("takes no changes") : QStringLiteral("is full")),
            qPrintable(notice->text()->text()));
        QCOMPARE(stored(), word); // still in the window, to be saved again
        // The file is searched as raw bytes, which is why the word is one that nothing else in the
        // settings would contain.
        QVERIFY(!disk.onDisk().contains(word.toUtf8()));

        // The disk has to accept writes before the click, because the button tries again at once.
        // The checks after it don't wait, so the retry must finish within the click.
        disk.takeWritesAgain();
        notice->retryButton()->click();
        QVERIFY(!notice->isVisible());
        QVERIFY(disk.onDisk().contains(word.toUtf8()));
    }

    // Covers both ways of leaving edited text, changing the tab and closing the window, with one
    // answer for each: discard for the first, save for the second.
    void leavingUnsavedActionEditsAsksFirst() {
        test::SettingsWindowFixture fixture(nextFile());
        SettingsWindow window(
            fixture.dependencies(QStringLiteral("com.vantrel.test.window"), {}, SystemLanguageModel::Availability{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const int actionsTab = int(SettingsWindow::tabOrder().indexOf(QStringLiteral("Actions")));
        const int profileTab = int(SettingsWindow::tabOrder().indexOf(QStringLiteral("Profile")));
        window.tabs()->setCurrentIndex(actionsTab);
        auto* actions = qobject_cast<ActionsSettingsTab*>(window.tabs()->currentWidget());
        QVERIFY(actions);
        // Kept as the reference for both halves: discarding must bring back exactly this text, and
        // saving must add only the typed words to it.
        const QString referral = actions->detectionEditor()->toPlainText();
        QTest::keyClicks(actions->detectionEditor(), QStringLiteral("unsaved "));

        // The switch must not go through while the question is open, so the index is still the
        // Actions tab. The wanted tab isn't lost, though: discarding goes on to the Profile tab
        // without being told again.
        window.tabs()->setCurrentIndex(profileTab);
        QCOMPARE(window.tabs()->currentIndex(), actionsTab);
        QVERIFY(actions->unsavedQuestion()->isVisible());
        actions->discardButton()->click();
        QCOMPARE(window.tabs()->currentIndex(), profileTab);
        QCOMPARE(actions->detectionEditor()->toPlainText(), referral);

        window.tabs()->setCurrentIndex(actionsTab);
        // The keys land at the start of the text, where the cursor stands once the editor has been
        // filled, hence the expected "saved " in front of the old text.
        QTest::keyClicks(actions->detectionEditor(), QStringLiteral("saved "));
        // Closing is held back by the same question, and the save button then completes the close
        // that Escape asked for.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QVERIFY(actions->unsavedQuestion()->isVisible());
        actions->saveAndLeaveButton()->click();
        QTRY_VERIFY(!window.isVisible());
        // Read from the store, not the editor. The exact comparison also shows that the discarded
        // "unsaved " left nothing behind.
        QCOMPARE(fixture.actions.enabledAction(QStringLiteral("referral"))->detectionDescription,
                 QStringLiteral("saved ") + referral);
    }

    // Checks the tab in both directions: a control writes its setting, and a setting written
    // elsewhere moves its control, including values the controls can't represent.
    void appearanceTabWritesEachControlAndFollowsOutsideChanges() {
        Settings settings(nextFile());
        AppearanceSettingsTab tab(settings);
        auto* design = tab.findChild<QComboBox*>("fontDesign");
        auto* size = tab.findChild<QSlider*>("fontSize");
        auto* label = tab.findChild<QLabel*>("fontSizeLabel");
        auto* lineNumbers = tab.findChild<QCheckBox*>("showLineNumbers");
        auto* preview = tab.findChild<QLabel*>("fontPreview");
        QCOMPARE(design->currentText(), QStringLiteral("System"));
        QCOMPARE(size->value(), 15);
        QCOMPARE(label->text(), QStringLiteral("15 pt"));
        QVERIFY(!lineNumbers->isChecked());
        QCOMPARE(preview->font().pointSizeF(), 15.0);
        QVERIFY(!settings.contains(SettingsKeys::dictationFontSize)); // showing wrote nothing

        design->setCurrentIndex(3);
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // the test emits it by hand.
        Q_EMIT design->activated(3);
        QCOMPARE(settings.stringValue(SettingsKeys::dictationFontDesign.name), QStringLiteral("serif"));
        QCOMPARE(preview->font().styleHint(), QFont::Serif);
        size->triggerAction(QAbstractSlider::SliderToMaximum);
        // The key is rebuilt by name with 0 as its default, so 28 can come only from a stored
        // value and not from a fallback.
        QCOMPARE(settings.value(SettingsKey<double>{SettingsKeys::dictationFontSize.name, 0}), 28.0);
        QCOMPARE(label->text(), QStringLiteral("28 pt"));
        QCOMPARE(preview->font().pointSizeF(), 28.0);
        size->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(settings.value(SettingsKey<double>{SettingsKeys::dictationFontSize.name, 0}), 11.0);

        settings.setValue(SettingsKeys::editorShowLineNumbers, true); // the menu command
        QVERIFY(lineNumbers->isChecked());
        // A design that the list doesn't offer leaves the picker with no selection instead of
        // showing one that isn't in force.
        settings.setValue(SettingsKeys::dictationFontDesign, QStringLiteral("comic"));
        QCOMPARE(design->currentIndex(), -1);
        // The size stored just before was 11, so 28 is no leftover: an infinite size is shown as
        // the top of the slider's range.
        settings.setValue(SettingsKeys::dictationFontSize, QStringLiteral("inf"));
        QCOMPARE(label->text(), QStringLiteral("28 pt"));
        QCOMPARE(size->value(), 28);

        // Reset covers the font design and size only. The line number switch, turned on above,
        // must stay on.
        tab.findChild<QPushButton*>("resetAppearance")->click();
        QCOMPARE(design->currentText(), QStringLiteral("System"));
        QCOMPARE(size->value(), 15);
        QVERIFY(lineNumbers->isChecked());
    }

    // Follows text from the profile fields into the store and the preview, with no save step
    // between them.
    void profileTabStoresEachKeystrokeAndPreviewsTheSignature() {
        Settings settings(nextFile());
        ClinicianProfileStore store(settings);
        ClinicianProfileSettingsTab tab(store);
        tab.show();
        auto* preview = tab.findChild<QLabel*>("letterheadPreview");
        QCOMPARE(tab.findChild<QLineEdit*>("title")->text(), QStringLiteral("Dr"));
        QCOMPARE(preview->text(), ProfileDraft::noNamePreview());
        QVERIFY(!settings.contains(SettingsKeys::clinicianProfile));
        // The stored "Dr" is text, drawn upright; an empty field's example is drawn in italics.
        QVERIFY(!tab.findChild<QLineEdit*>("title")->font().italic());
        QVERIFY(tab.findChild<QLineEdit*>("name")->font().italic());
        QVERIFY(tab.findChild<QPlainTextEdit*>("address")->font().italic());

        // The store and the preview are read straight after the keys, without leaving the field,
        // so an edit must be stored as it is typed.
        QTest::keyClicks(tab.findChild<QLineEdit*>("name"), QStringLiteral("Jane"));
        QVERIFY(!tab.findChild<QLineEdit*>("name")->font().italic());
        QCOMPARE(store.profile().name, QStringLiteral("Jane"));
        QVERIFY(settings.contains(SettingsKeys::clinicianProfile));
        QCOMPARE(preview->text(), QStringLiteral("Dr Jane"));
        QTest::keyClicks(tab.findChild<QLineEdit*>("phone"), QStringLiteral("123"));
        QCOMPARE(preview->text(), QStringLiteral("Dr Jane\nTel. 123"));

        auto* address = tab.findChild<QPlainTextEdit*>("address");
        const int twoLines = address->height();
        address->setPlainText(QStringLiteral("1 Road\nTown"));
        QCOMPARE(store.profile().address, QStringLiteral("1 Road\nTown"));
        // The address is filled in after the phone number but stands above it: the preview has an
        // order of its own, not that of the typing.
        QCOMPARE(preview->text(), QStringLiteral("Dr Jane\n1 Road\nTown\nTel. 123"));
        QCOMPARE(address->height(), twoLines);
        // The field grows with its text only up to a limit. Two lines keep the starting height,
        // six lines raise it, and eight lines get the same height as six.
        address->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
        QVERIFY(address->height() > twoLines);
        const int fourLines = address->height();
        address->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        QCOMPARE(address->height(), fourLines);
    }

    // Checks that the pickers and the session follow each other, and that the caption tells the
    // state of the system model.
    void llmTabBindsTheSessionAndTellsTheSystemModelsState() {
        Settings settings(nextFile());
        SessionStore session(settings);
        // The tab's callback refers to this variable, so assigning to it later changes the next
        // answer. It is declared before the tab and so outlives it.
        SystemLanguageModel::Availability availability{SystemLanguageModel::UnavailableReason::notDownloaded};
        LLMSettingsTab::Dependencies deps;
        deps.session = &session;
        deps.settings = &settings;
        // A random service name gives each run keychain entries of its own, apart from those of
        // other runs and of the user.
        deps.keychain =
            KeychainStore(QStringLiteral("com.vantrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        deps.systemModelAvailability = [&] { return availability; };
        LLMSettingsTab tab(std::move(deps));
        tab.show();
        auto* backend = tab.findChild<QComboBox*>("backend");
        auto* localModel = tab.findChild<QComboBox*>("localModel");
        auto* caption = tab.findChild<QLabel*>("backendCaption");
        auto* bedrockModel = tab.findChild<QComboBox*>("bedrockModel");
        auto* openRouterModel = tab.findChild<QComboBox*>("openRouterModel");
        QCOMPARE(backend->count(), 4);
        QCOMPARE(backend->currentText(), QStringLiteral("Cloud (AWS Bedrock \u2014 AU)"));
        QVERIFY(!localModel->isVisible());
        QCOMPARE(caption->text(), QStringLiteral("On-device unavailable \u2014 The local model isn't downloaded yet."));
        // Only the model picker of the chosen cloud service can be used; with the local model
        // chosen, both are disabled.
        QVERIFY(bedrockModel->isEnabled());
        QVERIFY(!openRouterModel->isEnabled());
        QCOMPARE(bedrockModel->currentText(), QStringLiteral("Claude Sonnet 4.6 (AU)"));

        // Picks a row by its text as a user would, with activated() emitted by hand. A missing
        // text records a failure, but the return leaves only this lambda and the test goes on.
        const auto choose = [](QComboBox* picker, const QString& text) {
            const int row = picker->findText(text);
            QVERIFY2(row >= 0, qPrintable(text));
            picker->setCurrentIndex(row);
            Q_EMIT picker->activated(row);
        };
        choose(backend, QStringLiteral("On-device LLM (local)"));
        QCOMPARE(session.selectedEnhanceProviderId(), EnhanceProviderID::localModel);
        // Reads the raw setting too, because this string is what a later start finds in the file.
        // Changing it would orphan choices already stored.
        QCOMPARE(settings.stringValue(SettingsKeys::selectedEnhanceProviderId), QStringLiteral("mlx-local"));
        QVERIFY(localModel->isVisible());
        QVERIFY(caption->text().contains(QStringLiteral("~2.5 GB")));
        QVERIFY(!bedrockModel->isEnabled() && !openRouterModel->isEnabled());

        choose(backend, QStringLiteral("Cloud (OpenRouter)"));
        QVERIFY(!localModel->isVisible());
        QVERIFY(openRouterModel->isEnabled() && !bedrockModel->isEnabled());
        choose(openRouterModel, QStringLiteral("GPT-5"));
        QCOMPARE(session.selectedModelId(), QStringLiteral("openai/gpt-5"));
        session.setSelectedModelId(QStringLiteral("google/gemini-3-pro")); // changed elsewhere
        QCOMPARE(openRouterModel->currentText(), QStringLiteral("Gemini 3 Pro"));

        // A default Availability carries no reason for being unavailable, and the caption then
        // describes the local model instead of the obstacle.
        availability = {};
        tab.hide();
        tab.show(); // asked afresh each time the tab is shown
        QVERIFY(caption->text().startsWith(QStringLiteral("On-device runs the local Qwen3 model")));
    }

    // Takes a key through typing, testing, saving and deleting against a local server, to prove
    // that the test button uses the stored key and never the typed one.
    void keyFieldOnlyCollectsANewKeyAndTestsTheStoredOne() {
        Settings settings(nextFile());
        SessionStore session(settings);
        test::LoopbackServer server;
        // Records each request before answering, so the test can show that none was sent and later
        // read the header of the one that was.
        server.server().Get("/api/v1/key", [&server](const httplib::Request& request, httplib::Response& response) {
            server.seen(request);
            response.set_content(R"({"data":{}})", "application/json");
        });
        QVERIFY(server.start());
        const KeychainStore keychain(QStringLiteral("com.vantrel.test.") +
                                     QUuid::createUuid().toString(QUuid::WithoutBraces));
        LLMSettingsTab::Dependencies deps;
        deps.session = &session;
        deps.settings = &settings;
        // The tab gets the same store that the test keeps, so the test can look into the keychain
        // itself after the deletion.
        deps.keychain = keychain;
        // Sends the key check to the local server instead of the public service.
        deps.openRouterOrigin = server.url(QStringLiteral("/"));
        deps.systemModelAvailability = [] { return SystemLanguageModel::Availability{}; };
        LLMSettingsTab tab(std::move(deps));
        tab.show();
        // The controls are looked up inside this box, so equal object names in another key section
        // can't be mistaken for them.
        auto* box = tab.findChild<QGroupBox*>("openRouterKeyBox");
        auto* input = box->findChild<QLineEdit*>("keyInput");
        auto* save = box->findChild<QPushButton*>("saveKey");
        auto* test = box->findChild<QPushButton*>("testKey");
        auto* status = box->findChild<StatusRow*>("keyStatus");
        auto* stored = box->findChild<QLabel*>("keyStored");
        // The field never shows a key; the line beside Delete says whether one is stored.
        QVERIFY(QTest::qWaitFor([&] { return stored->isVisible(); }, 10000));
        QCOMPARE(stored->text(), CloudKeySection::noStoredKeyText());
        QCOMPARE(input->echoMode(), QLineEdit::Password);
        QVERIFY(!save->isEnabled());
        QVERIFY(!status->isVisible());

        QTest::keyClicks(input, QStringLiteral("sk-or-v1-typed"));
        QVERIFY(save->isEnabled());
        test->click(); // typed, not saved
        // The button's text, its disabled state and the progress display are checked without
        // waiting, so they must change within the click itself.
        QCOMPARE(test->text(), QStringLiteral("Testing\u2026"));
        QVERIFY(!test->isEnabled());
        QVERIFY(box->findChild<QWidget*>("testProgress")->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return status->isVisible(); }, 10000));
        QCOMPARE(status->text(), QStringLiteral("No API key saved."));
        QVERIFY(!box->findChild<QWidget*>("testProgress")->isVisible());
        // The typed key was not sent: with nothing stored, the answer comes without any request,
        // and the typed text stays in the field.
        QVERIFY(server.seenRequests().empty());
        QCOMPARE(input->text(), QStringLiteral("sk-or-v1-typed"));

        // Saving hides the last test result at once, as it spoke of the state before. The field is
        // emptied later, when the write is done.
        save->click();
        QVERIFY(!status->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return input->text().isEmpty(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return stored->text() == CloudKeySection::storedKeyText(); }, 10000));
        test->click();
        QVERIFY(QTest::qWaitFor([&] { return status->isVisible(); }, 10000));
        QCOMPARE(status->text(), QStringLiteral("Key is active \u2014 pay-as-you-go (no preset limit)."));
        // Index 0 is the request just made, since the list was still empty before the key was
        // saved.
        QCOMPARE(server.seenRequests().at(0).header("Authorization"), QByteArray("Bearer sk-or-v1-typed"));

        QTest::keyClicks(input, QStringLiteral("next"));
        box->findChild<QPushButton*>("deleteKey")->click();
        QVERIFY(!status->isVisible());
        // The deletion runs in the background. Reading the keychain before it ends could still
        // find the old key.
        QVERIFY(QTest::qWaitFor([&] { return !tab.openRouterKey().isWriting(); }, 10000));
        QCOMPARE(input->text(), QStringLiteral("next")); // Delete leaves the field as it is
        QCOMPARE(keychain.get(QStringLiteral("llm-api-key")), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return stored->text() == CloudKeySection::noStoredKeyText(); }, 10000));
    }

    // Checks that the texts beside the two switches follow both the switches and the state of the
    // system model.
    void privacyTabStoresBothSwitchesAndSaysWhatWillRun() {
        Settings settings(nextFile());
        SessionStore session(settings);
        SystemLanguageModel::Availability availability{SystemLanguageModel::UnavailableReason::notDownloaded};
        PrivacySettingsTab tab(settings, session, [&] { return availability; });
        tab.show();
        auto* redact = tab.findChild<QCheckBox*>("redactPII");
        auto* correct = tab.findChild<QCheckBox*>("correctDrugs");
        auto* status = tab.findChild<QLabel*>("redactionStatus");
        auto* warning = tab.findChild<QLabel*>("drugWarning");
        QVERIFY(!redact->isChecked() && !correct->isChecked());
        QVERIFY(!status->isVisible() && !warning->isVisible());
        QVERIFY(tab.findChild<QLabel*>("backendRemark")->isVisible());
        QVERIFY(!settings.contains(SettingsKeys::redactPII)); // showing wrote nothing

        // Unlike activated() on a combo box, toggled() is also emitted when code changes the
        // state, so setChecked() alone is enough here.
        redact->setChecked(true);
        QVERIFY(settings.value(SettingsKeys::redactPII));
        QVERIFY(status->isVisible());
        QVERIFY(status->text().contains(QStringLiteral("stops before anything is sent")));
        correct->setChecked(true);
        QVERIFY(settings.value(SettingsKeys::correctDrugs));
        QVERIFY(warning->isVisible());

        PrivacyMetrics metrics;
        metrics.fmSeconds = 2.4;
        metrics.fmRanSuccessfully = true;
        session.setPrivacyMetrics(metrics);
        // The model becomes available while the tab is hidden, and showing it again makes the new
        // state visible. The drug warning then goes although its switch is still on.
        availability = {};
        tab.hide();
        tab.show();
        QVERIFY(status->text().startsWith(QStringLiteral("System model available")));
        // The figure is the 2.4 given as fmSeconds above, shown with one decimal place.
        QVERIFY(status->text().endsWith(QStringLiteral("The last pass took 2.4 seconds.")));
        QVERIFY(!warning->isVisible());

        // The status line belongs to the redaction switch and goes with it, while the remark on
        // the backend stays in both positions.
        redact->setChecked(false);
        QVERIFY(!status->isVisible());
        QVERIFY(tab.findChild<QLabel*>("backendRemark")->isVisible());
        settings.setValue(SettingsKeys::correctDrugs, false); // written elsewhere
        QVERIFY(!correct->isChecked());
    }

    // The list puts the newest event on top, but the copied text runs from the oldest to the
    // newest, as a log is read.
    void logsListNewestFirstAndCopyOldestFirst() {
        Settings settings(nextFile());
        SessionStore session(settings);
        LogsSettingsTab tab(session);
        tab.show();
        auto* copyAll = tab.findChild<QPushButton*>("copyAll");
        auto* events = tab.findChild<QListWidget*>("events");
        QCOMPARE(tab.findChild<QLabel*>("eventCount")->text(), QStringLiteral("0 events"));
        QVERIFY(!copyAll->isEnabled());
        QVERIFY(!events->isVisible()); // "No Events Yet" stands in its place

        session.logDebugEvent(QStringLiteral("first"));
        session.logDebugEvent(QStringLiteral("second"));
        QCOMPARE(tab.findChild<QLabel*>("eventCount")->text(), QStringLiteral("2 events"));
        QVERIFY(events->isVisible());
        QVERIFY(events->item(0)->text().endsWith(QStringLiteral("second")));
        copyAll->click();
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
        // Exactly two parts also means that no line break follows the last event.
        QCOMPARE(lines.size(), 2);
        // Only the end of the line is compared, because what stands before the two spaces is not
        // fixed by the test.
        QVERIFY(lines[0].endsWith(QStringLiteral("  first")));
        QVERIFY(lines[1].endsWith(QStringLiteral("  second")));

        // With the two events above this makes 47, but 40 are counted: the list is limited, and
        // adding more must not raise the count.
        for (int i = 0; i < 45; ++i)
            session.logDebugEvent(QStringLiteral("line %1").arg(i));
        QCOMPARE(tab.findChild<QLabel*>("eventCount")->text(), QStringLiteral("40 events"));
        session.setTranscriptionStatus(QStringLiteral("Provider ready"));
        QCOMPARE(tab.findChild<QLabel*>("statusASR")->text(), QStringLiteral("Provider ready"));
    }

    // A file name may contain angle brackets. A label that guesses its format would take
    // "<b>x</b>" for markup and drop the tags, so the shown text is compared with the original.
    void logsStatusCellsShowTagsAsText() {
        Settings settings(nextFile());
        SessionStore session(settings);
        LogsSettingsTab tab(session);
        const QString status = QStringLiteral("Imported <b>x</b>.wav");
        session.setTranscriptionStatus(status);
        const QLabel* cell = tab.findChild<QLabel*>("statusASR");
        QCOMPARE(test::shownText(cell->text(), cell->textFormat()), status);
    }

    // A chosen microphone that is unplugged must stay visible as the choice, marked as not
    // connected, instead of silently turning into the system default.
    void microphoneTabKeepsADisconnectedChoiceVisible() {
        Settings settings(nextFile());
        VoiceCommandStore commands(settings);
        // The tab asks for the devices through a lambda that refers to this list, so clearing it
        // later acts as unplugging the microphone.
        QStringList devices{"FakeMic"};
        MicrophoneSettingsTab tab(settings, commands, [&] { return devices; });
        tab.show();
        auto* picker = tab.findChild<QComboBox*>("inputDevice");
        auto* warning = tab.findChild<QLabel*>("missingDeviceWarning");
        QCOMPARE(picker->currentText(), QStringLiteral("System default mic"));
        QVERIFY(!warning->isVisible());

        // Row 0 is the system default, so row 1 is the first real device.
        picker->setCurrentIndex(1);
        Q_EMIT picker->activated(1);
        QCOMPARE(settings.stringValue(SettingsKeys::microphoneDevice.name), QStringLiteral("FakeMic"));

        devices.clear(); // unplugged
        // Changing the list tells the tab nothing, so the reload is started by hand.
        tab.reloadDevices();
        QCOMPARE(picker->currentText(), QStringLiteral("FakeMic (not connected)"));
        QVERIFY(warning->isVisible());

        tab.findChild<QCheckBox*>("autoEnhance")->setChecked(true);
        QVERIFY(settings.value(SettingsKeys::autoEnhanceOnStop));
    }

    // Follows the stop phrase through a commit with spaces around it, an empty commit, a reset and
    // the switch that turns the command off.
    void stopPhraseIsStoredTrimmedAndNeverEmpty() {
        Settings settings(nextFile());
        VoiceCommandStore commands(settings);
        MicrophoneSettingsTab tab(settings, commands, [] { return QStringList{}; });
        auto* phrase = tab.findChild<QLineEdit*>("phrase");
        QCOMPARE(phrase->text(), QStringLiteral("stop dictation"));
        phrase->setText(QStringLiteral("  that's all  "));
        // setText() doesn't count as finished editing in Qt, so the commit is called directly.
        tab.commitPhrase();
        QCOMPARE(commands.items().first().phrase, QStringLiteral("that's all"));
        phrase->clear();
        // An empty phrase is refused: the field goes back to the last stored one, "that's all",
        // and not to the default "stop dictation".
        tab.commitPhrase();
        QCOMPARE(phrase->text(), QStringLiteral("that's all"));
        QCOMPARE(commands.items().first().phrase, QStringLiteral("that's all"));
        tab.findChild<QPushButton*>("resetCommand")->click();
        QCOMPARE(phrase->text(), QStringLiteral("stop dictation"));
        QCOMPARE(commands.items().first().phrase, QStringLiteral("stop dictation"));
        // Turning the command off locks the phrase field and is stored with the command.
        tab.findChild<QCheckBox*>("commandEnabled")->setChecked(false);
        QVERIFY(!phrase->isEnabled());
        QVERIFY(!commands.items().first().enabled);
    }
};

// Creates the QApplication that the widgets need and runs the private slots in the order they are
// declared. The moc output is included below because the class with Q_OBJECT is defined in a
// source file, not in a header.
QTEST_MAIN(TestSettingsTabs)
#include "TestSettingsTabs.moc"
