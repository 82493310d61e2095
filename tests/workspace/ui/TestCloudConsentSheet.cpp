// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet that asks before text of an on-device session goes to a cloud service: what it says, its buttons
// and keys, and a declined document as the clinician sees it in the workbench.
#include "actions/ActionStore.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "enhance/ChatClient.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "store/ClinicianProfileStore.h"
#include "support/BedrockProxy.h"
#include "support/DeliveredEvents.h"
#include "support/FakeAnalysisModel.h"
#include "workspace/CloudConsent.h"
#include "workspace/DocumentWorkflow.h"
#include "workspace/ui/CloudConsentSheet.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/SuggestedDocumentsStrip.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

using Answer = CloudConsent::Answer;

// Only the redaction flag varies; destination, contents and on-device provider stay fixed, so any
// difference between two sheets built from this comes from redaction. The order dictation, note,
// letterhead is the order in which the sheet's sentence is expected to name them.
CloudConsent::Question referralQuestion(bool redactionOn) {
    return {{CloudService::bedrockProxy, {SentContent::dictation, SentContent::note, SentContent::letterhead}, false},
            EnhanceProviderID::localModel,
            redactionOn};
}

// Searches all descendants of the host by object name, so it works for the bare window and for the
// whole workbench view. Null means no sheet is open.
QMessageBox* openSheet(const QWidget& host) {
    return host.findChild<QMessageBox*>(QStringLiteral("cloudConsentSheet"));
}

// Sorted, because the button order of a QMessageBox follows the platform's style. Expected lists
// must therefore be in sorted order too: "Don't Send", "Send", "Turn On Redaction and Send".
QStringList buttonTexts(const QMessageBox& sheet) {
    QStringList texts;
    for (const QAbstractButton* button : sheet.buttons())
        texts.append(button->text());
    texts.sort();
    return texts;
}

// Matches the whole visible text, case included. Returns null when the sheet has no such button,
// so callers check before sending keys to it.
QAbstractButton* buttonTitled(const QMessageBox& sheet, const QString& text) {
    for (QAbstractButton* button : sheet.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// The first two tests are data-driven and open the sheet alone through ask(), which records what
// the callback delivers. The last builds its own workbench and leaves the members untouched.
class TestCloudConsentSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;
    // Empty until the callback runs, which keeps "no answer yet" apart from a decline.
    std::optional<Answer> m_answer;
    // Counts callbacks, since a second answer would merely overwrite m_answer and go unnoticed.
    int m_answers = 0;

    /// Opens the sheet over a shown window; the sheet is open and has focus when it returns.
    QMessageBox* ask(bool redactionOn) {
        // The host must outlive ask(), because the sheet is its descendant and the caller goes on
        // using it. It is kept in the member until cleanup().
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 600);
        m_host->show();
        if (!QTest::qWaitForWindowExposed(m_host.get()))
            return nullptr;
        // The answer arrives through the callback after this call has returned, so the lambda may
        // capture only what outlives ask(); here that is the test object.
        askCloudConsent(m_host.get(), referralQuestion(redactionOn), [this](Answer answer) {
            m_answer = answer;
            ++m_answers;
        });
        // Looked up at once, with no retry, so askCloudConsent() has to create the sheet before it
        // returns. Failures here give null, because QVERIFY contains a plain return and cannot be
        // used in a function that returns a value.
        QMessageBox* sheet = openSheet(*m_host);
        if (!sheet || !QTest::qWaitForWindowExposed(sheet))
            return nullptr;
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the Tab walk in the keyboard test depends on it.
        sheet->activateWindow();
        return QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }
    // Qt Test runs this before each data row, so every row counts its answers from zero.
    void init() {
        m_answer.reset();
        m_answers = 0;
    }
    // Runs even when a check has ended the test early, so a sheet left open is destroyed with its
    // host and cannot take focus in the next row.
    void cleanup() { m_host.reset(); }

    void theSheetNamesTheServiceAndWhatIsSent_data() {
        QTest::addColumn<bool>("redactionOn");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("privacy");
        QTest::newRow("redaction off: redaction offered and the default")
            << false
            << QStringList{QStringLiteral("Don't Send"), QStringLiteral("Send"),
                           QStringLiteral("Turn On Redaction and Send")}
            << QStringLiteral("Turn On Redaction and Send")
            << QStringLiteral("Patient-identifier redaction is off: names, dates of birth and addresses would be sent "
                              "as written.");
        // Two buttons instead of three: with redaction already on there is nothing to turn on, and
        // the default moves to declining.
        QTest::newRow("redaction on: not sending is the default")
            << true << QStringList{QStringLiteral("Don't Send"), QStringLiteral("Send")} << QStringLiteral("Don't Send")
            << QStringLiteral("Patient identifiers are replaced with placeholders on this computer first.");
    }

    void theSheetNamesTheServiceAndWhatIsSent() {
        QFETCH(bool, redactionOn);
        QFETCH(QStringList, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(QString, privacy);
        QMessageBox* sheet = ask(redactionOn);
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // Window modality blocks the sheet's own parent window and leaves other windows of the
        // application usable.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->textFormat(), Qt::PlainText);
        QCOMPARE(sheet->text(), QStringLiteral("Send to the Bedrock proxy (AWS Bedrock AU)?"));
        const QString explanation = sheet->informativeText();
        QVERIFY2(explanation.contains(QStringLiteral("You chose an on-device Enhance back end")),
                 qPrintable(explanation));
        QVERIFY2(
            explanation.contains(QStringLiteral("This request sends the transcript of your dictation, the note and "
                                                "your letterhead to the Bedrock proxy (AWS Bedrock AU).")),
            qPrintable(explanation));
        QVERIFY2(explanation.contains(privacy), qPrintable(explanation));
        QCOMPARE(buttonTexts(*sheet), buttons);
        // Checked by itself first, so that a sheet without a default button fails here and is not
        // dereferenced below.
        QVERIFY(sheet->defaultButton());
        QCOMPARE(sheet->defaultButton()->text(), defaultButton);
        QCOMPARE(sheet->escapeButton()->text(), QStringLiteral("Don't Send"));
        QCOMPARE(m_answers, 0); // the sheet waits for the clinician
    }

    void eachWayOfAnsweringGivesOneAnswer_data() {
        QTest::addColumn<bool>("redactionOn");
        QTest::addColumn<QString>("how"); // a key, or a button to press by keyboard, or closing the window
        // Held as int, a type QFETCH can read without Answer being registered as a metatype; the
        // test casts it back before comparing.
        QTest::addColumn<int>("answer");
        QTest::newRow("Esc declines") << false << QStringLiteral("Escape") << int(Answer::decline);
        QTest::newRow("Return takes the default: redact and send")
            << false << QStringLiteral("Return") << int(Answer::turnOnRedactionAndSend);
        QTest::newRow("Return with redaction on declines") << true << QStringLiteral("Return") << int(Answer::decline);
        QTest::newRow("Tab to Send, Space") << false << QStringLiteral("Send") << int(Answer::send);
        QTest::newRow("Tab to Don't Send, Space") << false << QStringLiteral("Don't Send") << int(Answer::decline);
        QTest::newRow("closing the sheet declines") << false << QStringLiteral("close") << int(Answer::decline);
    }

    void eachWayOfAnsweringGivesOneAnswer() {
        QFETCH(bool, redactionOn);
        QFETCH(QString, how);
        QFETCH(int, answer);
        // The QPointer turns null when the sheet is deleted, which is how the test later sees the
        // deletion without touching freed memory.
        QPointer<QMessageBox> sheet = ask(redactionOn);
        QVERIFY(sheet);
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else if (how == QLatin1String("Return")) {
            QTest::keyClick(sheet, Qt::Key_Return);
        } else if (how == QLatin1String("close")) {
            // QMessageBox ignores a close request when it has no escape button, so a true result
            // here also depends on the sheet having one.
            QVERIFY(sheet->close());
        } else {
            QAbstractButton* target = buttonTitled(*sheet, how);
            QVERIFY(target);
            // Every button is reached by Tab, whatever else the sheet lets the keyboard reach.
            for (int step = 0; step < 8 && QApplication::focusWidget() != target; ++step)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.data(), Qt::Key_Tab);
            // Fails if eight Tabs did not reach the button, before Space could press some other
            // one.
            QCOMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key_Space);
        }
        // Retried, as the answer may come only once the event loop has run.
        QTRY_COMPARE(m_answers, 1);
        QCOMPARE(m_answer, Answer(answer));
        QTRY_VERIFY(!sheet); // closed and deleted
        // Lets late events run before counting again. If the button and the closing window each
        // reported an answer, the count would be 2 here although it passed as 1 above.
        QVERIFY(test::processEventsUntilQuiet());
        QCOMPARE(m_answers, 1);
    }

    // The clinician asks for a referral letter in an on-device session and declines: nothing is sent, the chip
    // stays for later, and the banner says why nothing was written.
    void aDeclinedDocumentKeepsItsChipAndSaysWhy() {
        QTemporaryDir dir;
        // Settings live in a fresh temporary directory, so stored preferences of the machine
        // cannot affect the result. Most objects below keep using this one, so it is declared
        // before them and destroyed after them.
        Settings settings(dir.filePath(QStringLiteral("s.conf")));
        SessionStore session(settings);
        ActionStore actions(settings);
        session.setActionLookup([&actions](const QString& id) { return actions.enabledAction(id).has_value(); });
        ClinicianProfileStore profile(settings);
        test::FakeAnalysisModel analysis;
        CloudBoundText cloudText(settings, analysis.model());
        test::BedrockProxy proxy(QStringLiteral("Dear colleague."));
        QVERIFY(proxy.start());
        // Written after start(), once the proxy has an address to give. A request made by the
        // client then lands at the local proxy and shows in requestCount().
        settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        // Always yields a key, for the client and the workflow alike, so a missing credential
        // cannot be the reason that nothing is sent.
        const auto key = [](const QString&) { return std::optional<QString>(QStringLiteral("br-key")); };
        ChatClient client(ChatEndpoint::bedrock(settings), key);
        // The dependencies are plain pointers to locals declared earlier; they stay valid because
        // locals are destroyed in reverse order.
        DocumentWorkflow::Dependencies deps;
        deps.session = &session;
        deps.actions = &actions;
        deps.profile = &profile;
        deps.cloudText = &cloudText;
        deps.client = &client;
        deps.secrets = key;
        DocumentWorkflow documents(std::move(deps));

        WorkspaceView::Commands commands;
        commands.actionLibrary = &actions;
        commands.suggestions.generateDocument = [&documents](const DetectedIntent& intent) {
            return documents.generateDocument(intent);
        };
        WorkspaceView view(session, settings, std::move(commands));
        CloudConsent consent(session, settings);
        // Shows the real sheet over the view, so the test can find it among the view's descendants
        // and answer it by keyboard.
        consent.setSheet([&view](const CloudConsent::Question& question, std::function<void(Answer)> answer) {
            askCloudConsent(&view, question, std::move(answer));
        });
        // Joins the two halves: text bound for the cloud waits at this gate, consent puts the
        // question, and the sheet's three-way answer comes back as a plain yes or no through the
        // allowed callback.
        cloudText.setConsentGate([&consent](const CloudDestination& destination, QObject* context,
                                            const CancelToken& token, std::function<void(bool)> allowed) {
            consent.ask(destination, context, token, std::move(allowed));
        });
        // The session is set to on-device while the workflow's client talks to Bedrock; this
        // mismatch is what makes the question necessary.
        session.setSelectedEnhanceProviderId(EnhanceProviderID::onDevice);
        session.setTranscriptText(QStringLiteral("I'll refer her to cardiology."));
        session.setDetectedIntents({{QUuid::createUuid(), QStringLiteral("referral"), IntentStatus::willDo,
                                     QStringLiteral("refer her to cardiology"), QStringLiteral("Cardiology")}});
        view.resize(1000, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* strip = view.findChild<SuggestedDocumentsStrip*>();
        QVERIFY(strip);
        QTRY_COMPARE(strip->chips().size(), 1);
        auto* generate = strip->chips().first()->findChild<QToolButton*>(QStringLiteral("chipGenerate"));
        QVERIFY(generate);
        QTest::mouseClick(generate, Qt::LeftButton);
        QTRY_VERIFY(openSheet(view));
        QMessageBox* sheet = openSheet(view);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCOMPARE(sheet->text(), QStringLiteral("Send to the Bedrock proxy (AWS Bedrock AU)?"));
        // A count of zero straight after the click would prove little. The pause gives a request
        // sent too early time to arrive while the sheet is still unanswered.
        QTest::qWait(100);
        QCOMPARE(proxy.requestCount(), 0);

        QTest::keyClick(sheet, Qt::Key_Escape);
        // The cleared id marks the end of the generation, so the checks below look at the final
        // state and not at a run still under way.
        QTRY_VERIFY(!session.generatingIntentId());
        QTest::qWait(100);
        QCOMPARE(proxy.requestCount(), 0);
        QVERIFY(session.versions().isEmpty());
        QCOMPARE(strip->chips().size(), 1);
        QVERIFY(strip->chips().first()->isVisible());
        const QString why = QStringLiteral("Couldn't write the referral letter. Nothing was sent to the Bedrock proxy "
                                           "(AWS Bedrock AU): sending was not confirmed, so the session stayed on this "
                                           "computer.");
        auto* banner = view.notePanel()->findChild<QLabel*>(QStringLiteral("warningText"));
        QVERIFY(banner);
        // The full sentence is compared, so the banner has to name the document, the service and
        // the reason; a general failure message would not pass.
        QTRY_COMPARE(banner->text(), why);
        QVERIFY(banner->isVisible());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCloudConsentSheet)
#include "TestCloudConsentSheet.moc"
