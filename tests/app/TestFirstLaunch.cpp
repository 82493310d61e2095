// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibleControls.h"
#include "app/ApplicationSteps.h"
#include "app/DesktopWindow.h"
#include "app/RunningApplication.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

/**
 * A new user's first session, in the real window from a home folder that holds nothing yet (no ~/.config,
 * ~/.local or ~/.cache): the speech model's banner says why the model is not ready and offers Retry on the screen;
 * a prompt, a text replacement and the profile set up in Settings are there when the application is started again.
 * Run on a small screen with a large desktop font too (see CMakeLists.txt).
 */
class TestFirstLaunch : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;

    /// This process's environment with an empty home folder and none of the XDG folders named.
    QProcessEnvironment newUser() const {
        // Only the home and the three folders below differ from this process's environment; the
        // application inherits all the rest.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This only names the folder and does not create it, so each test makes its home before it
        // starts the application. Inserting again replaces the value, which is how two of the
        // tests put a home of their own in.
        environment.insert(QStringLiteral("HOME"), m_work.filePath(QStringLiteral("home")));
        // With these unset, the XDG defaults apply and lie under HOME, $HOME/.config for the
        // settings. A value left over from the test services would win over HOME and lead the
        // application away from the empty home.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

private Q_SLOTS:
    void theSpeechModelBannerShowsAtFirstStart();
    void whatTheFirstSessionSetsUpIsThereAtTheNext();
    // Qt Test pairs this slot with the one below by its name and runs that one once for each row.
    void aSettingsFolderThatCannotBeUsedIsSaidAtStart_data();
    void aSettingsFolderThatCannotBeUsedIsSaidAtStart();
};

// Lets the preparation of the speech model fail, then polls until Retry is on the screen. The home
// lies in a folder of this test's own, so that the one under m_work still holds nothing when the
// next test starts in it.
void TestFirstLaunch::theSpeechModelBannerShowsAtFirstStart() {
    const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
    QVERIFY2(!display.isEmpty(), "run through scripts/with-test-services");
    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment environment = newUser();
    environment.insert(QStringLiteral("HOME"), home);
    // Takes the folder as a path under the new home because newUser() leaves XDG_CONFIG_HOME
    // unset. It comes before the launch, since a process gets its environment when it starts.
    QVERIFY(useTestDesktopFont(QDir(home).filePath(QStringLiteral(".config")), environment));

    // No model on this computer and none to download here: the preparation fails after the window was laid out.
    RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display, environment);
    // The banner is looked for only after this line, when the preparation is known to have ended
    // in failure.
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Parakeet provider failed")}, 120000),
             qPrintable(app.output()));
    QVERIFY(DesktopWindow::find(QStringLiteral("Vantrel")));
    QVERIFY(AccessibleControls::showsWindow(QStringLiteral("Vantrel")));
    QString fault;
    // An empty string from notOnScreen() means that Retry was found in its place; otherwise the
    // lambda leaves the latest reason in fault. The outcome is kept rather than verified here, so
    // that the screenshot below is taken on a failure too.
    const bool shown = QTest::qWaitFor(
        [&fault] { return (fault = notOnScreen(QStringLiteral("Retry"), QStringLiteral("Notices"))).isEmpty(); },
        windowWaitMs);
    // The name carries the screen size, so runs on different screens keep separate pictures:
    // without VANTREL_TEST_SCREEN it is first-start-1280x800.png.
    QVERIFY(
        DesktopWindow::screenshot(QStringLiteral(VANTREL_OUTPUT_DIR "/first-start-%1.png")
                                      .arg(qEnvironmentVariable("VANTREL_TEST_SCREEN", QStringLiteral("1280x800")))));
    QVERIFY2(shown, qPrintable(fault));
}

// Two launches share one home: the first fills in three Settings tabs and quits, the second opens
// the same tabs and looks for what was entered.
void TestFirstLaunch::whatTheFirstSessionSetsUpIsThereAtTheNext() {
    const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
    QVERIFY2(!display.isEmpty(), "run through scripts/with-test-services");
    // m_work lives as long as the test object, and newUser() names this same folder for both
    // launches.
    const QString home = m_work.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const QString promptTitle = QStringLiteral("First-launch referral");
    const QString clinician = QStringLiteral("Jane Firstday");

    {
        // The block ends this launch before the second begins; with both running, the second would
        // only hand over to the first.
        RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display, newUser());
        QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 30000),
                 qPrintable(app.output()));
        const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
        QVERIFY(window);
        QVERIFY(window->pressKeys(QStringLiteral("ctrl+comma")));
        const std::optional<DesktopWindow> settings = window->findAnother(QStringLiteral("Settings"));
        QVERIFY(settings);

        QVERIFY(pressOnceShown(QStringLiteral("Prompts")));
        QVERIFY(pressOnceShown(QStringLiteral("Add")));
        const std::optional<DesktopWindow> prompt = settings->findAnother(QStringLiteral("Prompt"));
        QVERIFY(prompt);
        QVERIFY(AccessibleControls::focus(QStringLiteral("Title")));
        QVERIFY(prompt->typeText(promptTitle));
        QVERIFY(AccessibleControls::focus(QStringLiteral("System prompt")));
        QVERIFY(prompt->typeText(QStringLiteral("Write a short referral letter.")));
        QVERIFY(prompt->pressKeys(QStringLiteral("ctrl+Return")));
        // Seen here first, so that a prompt missing after the restart points to the saving and not
        // to the typing.
        QVERIFY(AccessibleControls::shows(promptTitle));

        QVERIFY(pressOnceShown(QStringLiteral("Replacements")));
        QVERIFY(pressOnceShown(QStringLiteral("Add")));
        const std::optional<DesktopWindow> replacement = settings->findAnother(QStringLiteral("New Text Replacement"));
        QVERIFY(replacement);
        QVERIFY(AccessibleControls::focus(QStringLiteral("Target")));
        QVERIFY(replacement->typeText(QStringLiteral("blood pressure")));
        QVERIFY(replacement->pressKeys(QStringLiteral("ctrl+Return")));
        QVERIFY(AccessibleControls::shows(QStringLiteral("1 replacement")));

        QVERIFY(pressOnceShown(QStringLiteral("Profile")));
        QVERIFY(AccessibleControls::focus(QStringLiteral("Name")));
        // The name is typed straight into the Settings window, with no ctrl+Return to confirm it
        // as in the two editors.
        QVERIFY(settings->typeText(clinician));
        // Reading the name back makes sure that all the keys have arrived before ctrl+q is sent.
        QCOMPARE(textOnceShown(QStringLiteral("Name"), clinician), clinician);

        // Sent to the main window while Settings is still open, so the name just typed has to
        // survive a quit without that window being closed first.
        QVERIFY(window->pressKeys(QStringLiteral("ctrl+q")));
        if (!app.process().waitForFinished(30000)) {
            qWarning("the application printed:\n%s", qPrintable(app.output()));
            QFAIL("the application did not quit");
        }
        QCOMPARE(app.process().exitCode(), 0);
        // Read after the process has ended, so it covers the whole run, the quit included.
        QVERIFY2(!app.errorOutput().contains(QStringLiteral("could not be opened")), qPrintable(app.errorOutput()));
    }

    // A new process on the same home: what it shows can only come from what the first one left
    // behind.
    RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display, newUser());
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 30000),
             qPrintable(app.output()));
    const std::optional<DesktopWindow> window = DesktopWindow::find(QStringLiteral("Vantrel"));
    QVERIFY(window);
    QVERIFY(window->pressKeys(QStringLiteral("ctrl+comma")));
    QVERIFY(window->findAnother(QStringLiteral("Settings")));
    QVERIFY(pressOnceShown(QStringLiteral("Prompts")));
    QVERIFY2(AccessibleControls::shows(promptTitle), "the prompt was not saved");
    QVERIFY(pressOnceShown(QStringLiteral("Replacements")));
    QVERIFY2(AccessibleControls::shows(QStringLiteral("1 replacement")), "the text replacement was not saved");
    QVERIFY(pressOnceShown(QStringLiteral("Profile")));
    QCOMPARE(textOnceShown(QStringLiteral("Name"), clinician), clinician);
}

// Each value chooses what stands at ~/.config and also gives the row's home its name.
void TestFirstLaunch::aSettingsFolderThatCannotBeUsedIsSaidAtStart_data() {
    QTest::addColumn<QString>("config");
    QTest::newRow("a link to nothing") << "dangling link";
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("a file") << "file";
}

// A first launch whose ~/.config cannot hold the settings says so as the window opens, before anything is saved.
void TestFirstLaunch::aSettingsFolderThatCannotBeUsedIsSaidAtStart() {
    QFETCH(QString, config);
    const QString display = qEnvironmentVariable("VANTREL_TEST_DISPLAY");
    QVERIFY2(!display.isEmpty(), "run through scripts/with-test-services");
    // The first word of the value names the home: "dangling link" gives home-dangling, "read-only"
    // gives home-read-only. With a home for each row, what one row puts at .config is not in the
    // way of the next.
    const QString home = m_work.filePath(QStringLiteral("home-") + config.section(u' ', 0, 0));
    const QString dotConfig = home + QStringLiteral("/.config");
    QVERIFY(QDir().mkpath(home));
    if (config == u"file") {
        // A plain file takes the name, so no folder can be made there and nothing can be stored
        // below it.
        QFile plain(dotConfig);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (config == u"dangling link") {
        // The link is .config and points to "gone", which is never created. The name is therefore
        // taken, yet leads to no folder.
        QVERIFY(QFile::link(home + QStringLiteral("/gone"), dotConfig));
    } else {
        QVERIFY(QDir().mkpath(dotConfig));
        test::SmallDisk::setWritable(dotConfig, false); // for root too
    }
    // A failed QVERIFY returns at once, so the folder is made writable again by a guard, before
    // m_work is removed. Being declared before the application, the guard runs after the
    // application has been destroyed, and the folder stays read-only for as long as it runs.
    const auto writable = qScopeGuard([&] {
        if (config == u"read-only")
            test::SmallDisk::setWritable(dotConfig, true);
    });
    QProcessEnvironment environment = newUser();
    environment.insert(QStringLiteral("HOME"), home);
    RunningApplication app(QStringLiteral(VANTREL_APP_PATH), display, environment);
    QVERIFY2(app.waitForLine({QStringLiteral("[Vantrel Debug] Main window appeared")}, 30000),
             qPrintable(app.output()));
    // Nothing has been typed or changed by now, so the notice must come from the start itself.
    QVERIFY2(AccessibleControls::shows(QStringLiteral("Your settings cannot be saved")), qPrintable(app.errorOutput()));
    // Asked only once the notice is up: before that, the button's absence would prove nothing.
    QVERIFY(!AccessibleControls::shows(QStringLiteral("Use Defaults and Replace It"), 1));
}

QTEST_MAIN(TestFirstLaunch)
#include "TestFirstLaunch.moc"
