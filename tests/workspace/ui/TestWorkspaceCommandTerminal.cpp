// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandCloudCall.h"
#include "commands/NoteCommandRunner.h"
#include "commands/ui/NoteCommandTerminal.h"
#include "core/KeychainAccounts.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "editor/LineEditError.h"
#include "editor/ui/MarkdownRenderToggle.h"
#include "editor/ui/MarkdownRenderedView.h"
#include "editor/ui/NativeTextEditor.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "support/BedrockProxy.h"
#include "support/FakeAnalysisModel.h"
#include "workspace/CloudConsent.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

const QString kNote = QStringLiteral("Seen today.\nStarted on ramipril 10 mg daily.\nReview in 2 weeks.");

/// The workspace as the application wires its terminal: the runner against a loopback Bedrock proxy.
struct Fixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("s.conf"))};
    SessionStore session{settings};
    test::BedrockProxy proxy;
    /// The on-device identifier check, which finds nobody; unavailable unless a test says otherwise.
    test::FakeAnalysisModel analysis;
    CloudBoundText cloudText{settings, analysis.model()};
    NoteCommandRunner runner{session, settings, cloudText, [](const QString& account) {
                                 return account == QLatin1String(KeychainAccounts::bedrockApiKey)
                                            ? std::optional<QString>(QStringLiteral("proxy-key"))
                                            : std::nullopt;
                             }};
    CloudConsent consent{session, settings};
    QList<CloudConsent::Question> asked;
    std::function<void(CloudConsent::Answer)> answer; ///< the open question's, once asked
    int micStarts = 0;
    std::unique_ptr<WorkspaceView> view;

    explicit Fixture(const QString& reply, QSize size = QSize(1000, 800)) : proxy(reply) {
        if (!proxy.start())
            qFatal("no loopback port");
        analysis.setAvailable(false);
        settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        session.setTranscript(kNote, int(kNote.size()));
        session.setModelPrepState(ModelPrepState::ready());
        WorkspaceView::Commands commands;
        commands.startCommandMic = [this](WorkspaceView::Done done) {
            ++micStarts;
            done();
        };
        commands.runOrCancelNoteCommand = [this](LineEditSurface* edits) { runner.runOrCancel(edits); };
        commands.pendingLineEdit = &runner.pendingLineEdit();
        commands.sendRefusedWithPatternOnlyRedaction = [this] { runner.sendRefusedWithPatternOnly(); };
        consent.setSheet(
            [this](const CloudConsent::Question& question, std::function<void(CloudConsent::Answer)> answered) {
                asked.append(question);
                answer = std::move(answered);
            });
        cloudText.setConsentGate([this](const CloudDestination& destination, QObject* context, const CancelToken& token,
                                        std::function<void(bool)> allowed) {
            consent.ask(destination, context, token, std::move(allowed));
        });
        view = std::make_unique<WorkspaceView>(session, settings, std::move(commands));
        view->resize(size);
        view->show();
    }

    NoteCommandTerminal* terminal() const { return view->commandTerminal(); }

    void type(const QString& instruction) {
        // The field shows a finished command's outcome one event-loop turn later; typing before that runs on
        // from the old text.
        QTRY_COMPARE(terminal()->field()->toPlainText(), session.commandText());
        QTest::keyClicks(terminal()->field(), instruction);
        QTest::keyClick(terminal()->field(), Qt::Key_Return);
    }
};

} // namespace

/// The note command terminal inside the workbench: typed commands reach the runner and the note on screen.
class TestWorkspaceCommandTerminal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void lineCommandEditsTheNoteOnScreen() {
        Fixture f(QStringLiteral("<passage>Started on ramipril 20 mg daily.</passage>"));
        QVERIFY(f.terminal());
        QVERIFY(f.terminal()->isVisible());
        QCOMPARE(f.terminal()->header()->text(), QStringLiteral("Editing Transcript"));
        QTRY_COMPARE(f.view->notePanel()->transcriptEditor()->text(), kNote);

        f.type(QStringLiteral("line 2 change the dose to 20 mg"));
        QTRY_COMPARE_WITH_TIMEOUT(f.session.transcriptText(),
                                  QStringLiteral("Seen today.\nStarted on ramipril 20 mg daily.\nReview in 2 weeks."),
                                  10000);
        QCOMPARE(f.view->notePanel()->transcriptEditor()->undoActionName(), QStringLiteral("Line Edit"));
        // The terminal follows the session's field on the next turn of the event loop.
        QTRY_COMPARE(f.terminal()->field()->toPlainText(), QString());
        QCOMPARE(f.session.enhanceError(), std::nullopt);
    }

    // A line edit that changes what its instruction did not name waits in the terminal, at the default size and
    // at the smallest window alike: the question and Apply in view, the keyboard on Apply, the note untouched
    // until Return.
    void aHeldLineEditWaitsInTheTerminal_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 x 800") << QSize(1280, 800);
        QTest::newRow("720 x 480") << QSize(720, 480);
    }
    void aHeldLineEditWaitsInTheTerminal() {
        QFETCH(QSize, size);
        Fixture f(QStringLiteral("<passage>Started on ramipril 10 mg daily, stop.</passage>"), size);
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        QTRY_COMPARE(f.view->notePanel()->transcriptEditor()->text(), kNote);
        f.type(QStringLiteral("line 2 make it clearer"));
        QTRY_VERIFY_WITH_TIMEOUT(f.terminal()->lineEditOffer()->isVisible(), 10000);
        QCOMPARE(f.session.transcriptText(), kNote);
        QCOMPARE(f.terminal()->offerQuestion()->text(),
                 QStringLiteral("The edit adds \u201cstop\u201d in line 2, which your instruction didn't name."));
        QPushButton* apply = f.terminal()->applyButton();
        QTRY_COMPARE(QApplication::focusWidget(), apply);
        const QRect inWindow(apply->mapTo(f.view.get(), QPoint(0, 0)), apply->size());
        QVERIFY2(f.view->rect().contains(inWindow), qPrintable(QStringLiteral("Apply at %1,%2 of %3x%4")
                                                                   .arg(inWindow.x())
                                                                   .arg(inWindow.y())
                                                                   .arg(size.width())
                                                                   .arg(size.height())));
        QTest::keyClick(apply, Qt::Key_Return);
        QTRY_COMPARE(f.session.transcriptText(),
                     QStringLiteral("Seen today.\nStarted on ramipril 10 mg daily, stop.\nReview in 2 weeks."));
        QVERIFY(!f.terminal()->lineEditOffer()->isVisible());
    }

    // A refused line edit keeps its instruction, selected: the next one typed replaces it rather than running on
    // from its end into "line 6 make it shorterline 2 …", which nothing could run.
    void aRefusedCommandIsTypedOver() {
        Fixture f(QStringLiteral("<passage>Seen today, briefly.</passage>"));
        f.type(QStringLiteral("line 6 make it shorter"));
        QTRY_VERIFY(f.session.enhanceError().has_value());
        QCOMPARE(f.proxy.requestCount(), 0);
        QCOMPARE(f.terminal()->field()->toPlainText(), QStringLiteral("line 6 make it shorter"));
        QCOMPARE(f.terminal()->field()->textCursor().selectedText(), QStringLiteral("line 6 make it shorter"));
        QTest::keyClicks(f.terminal()->field(), QStringLiteral("line 1 make it shorter"));
        QCOMPARE(f.terminal()->field()->toPlainText(), QStringLiteral("line 1 make it shorter"));
    }

    // In the rendered note a line edit is refused: its lines are the editor's. Once "Aa" shows the editor, the
    // refusal that sent the clinician there is out of date and leaves the banner over the numbered lines.
    void aLineEditRefusedInTheRenderedNoteGoesWhenTheEditorIsBack() {
        Fixture f(QStringLiteral("<passage>Plan: rest.</passage>"));
        TranscriptVersion note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Enhanced");
        note.body = QStringLiteral("## Plan\n- rest\n- fluids");
        f.session.setVersions({note});
        f.session.setSelectedVersionId(note.id);
        NotePanel* panel = f.view->notePanel();
        QTRY_VERIFY(panel->renderedView()->isVisible());

        f.type(QStringLiteral("line 2 make it shorter"));
        const QString refusal = LineEditError::editorUnavailable().message();
        QTRY_COMPARE(f.session.enhanceError(), refusal);
        QTRY_VERIFY(panel->enhanceErrorBanner()->isVisible());
        QCOMPARE(f.proxy.requestCount(), 0);
        // Another version that is rendered too keeps the refusal: its lines are still not on screen.
        TranscriptVersion other = note;
        other.id = QUuid::createUuid();
        f.session.setVersions({note, other});
        f.session.setSelectedVersionId(other.id);
        QTRY_VERIFY(panel->renderedView()->isVisible());
        QCOMPARE(f.session.enhanceError(), refusal);

        panel->renderToggle()->click();
        QTRY_VERIFY(panel->versionEditor()->isVisible());
        QTRY_COMPARE(f.session.enhanceError(), std::nullopt);
        QTRY_VERIFY(!panel->enhanceErrorBanner()->isVisible());
    }

    void wholeNoteCommandSelectsTheNewVersion() {
        Fixture f(QStringLiteral("Seen today. On ramipril 10 mg daily. Review 2/52."));
        f.type(QStringLiteral("make it one paragraph"));
        QTRY_COMPARE_WITH_TIMEOUT(f.session.versions().size(), 1, 10000);
        QTRY_COMPARE(f.terminal()->header()->text(), QStringLiteral("Editing \u203A make it one paragraph"));
        QCOMPARE(f.proxy.requestCount(), 1);
    }

    void anOnDeviceSessionAsksBeforeACommandLeaves_data() {
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<SentContent>>("contents");
        const QString wholeNote = QStringLiteral("make it one paragraph");
        const QString lineEdit = QStringLiteral("line 2 change the dose to 20 mg");
        const QString paragraph = QStringLiteral("Seen today. On ramipril 10 mg daily. Review 2/52.");
        const QString passage = QStringLiteral("<passage>Started on ramipril 20 mg daily.</passage>");
        const QList<SentContent> noteAndDictation{SentContent::note, SentContent::dictation};
        QTest::newRow("whole note, declined")
            << wholeNote << paragraph << int(CloudConsent::Answer::decline) << noteAndDictation;
        QTest::newRow("whole note, sent")
            << wholeNote << paragraph << int(CloudConsent::Answer::send) << noteAndDictation;
        QTest::newRow("line edit, declined")
            << lineEdit << passage << int(CloudConsent::Answer::decline) << QList<SentContent>{SentContent::note};
        QTest::newRow("line edit, sent with redaction")
            << lineEdit << passage << int(CloudConsent::Answer::turnOnRedactionAndSend)
            << QList<SentContent>{SentContent::note};
    }

    // Note commands go to the Bedrock proxy whatever Enhance uses: with an on-device back end chosen, nothing
    // leaves before the clinician says so, and a refusal leaves the note as it was and says why.
    void anOnDeviceSessionAsksBeforeACommandLeaves() {
        QFETCH(QString, instruction);
        QFETCH(QString, reply);
        QFETCH(int, answer);
        QFETCH(QList<SentContent>, contents);
        Fixture f(reply);
        f.analysis.setAvailable(true);
        f.session.setSelectedEnhanceProviderId(EnhanceProviderID::onDevice);
        QTRY_COMPARE(f.view->notePanel()->transcriptEditor()->text(), kNote);

        f.type(instruction);
        QTRY_COMPARE(f.asked.size(), 1);
        QTest::qWait(100); // a request sent beside the question would have reached the loopback proxy
        QCOMPARE(f.proxy.requestCount(), 0);
        QCOMPARE(f.asked.first().destination.service, CloudService::bedrockProxy);
        QCOMPARE(f.asked.first().destination.contents, contents);
        QVERIFY(!f.asked.first().redactionOn);

        f.answer(CloudConsent::Answer(answer));
        const bool lineEdit = instruction.startsWith(QStringLiteral("line"));
        if (CloudConsent::Answer(answer) == CloudConsent::Answer::decline) {
            QTRY_VERIFY(!f.session.task(SessionStore::Workflow::command).isRunning());
            QCOMPARE(f.proxy.requestCount(), 0);
            QCOMPARE(f.session.transcriptText(), kNote);
            QVERIFY(f.session.versions().isEmpty());
            const QString why =
                QStringLiteral("Nothing was sent to the Bedrock proxy (AWS Bedrock AU): sending was not "
                               "confirmed, so the session stayed on this computer.");
            QCOMPARE(f.session.enhanceError(), why);
            QTRY_COMPARE(f.view->notePanel()->findChild<QLabel*>(QStringLiteral("warningText"))->text(), why);
            QCOMPARE(f.terminal()->field()->toPlainText(), instruction); // kept, to send after all
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.proxy.requestCount(), 1, 10000);
        if (lineEdit)
            QTRY_COMPARE_WITH_TIMEOUT(
                f.session.transcriptText(),
                QStringLiteral("Seen today.\nStarted on ramipril 20 mg daily.\nReview in 2 weeks."), 10000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(f.session.versions().size(), 1, 10000);
        QCOMPARE(f.settings.value(SettingsKeys::redactPII),
                 CloudConsent::Answer(answer) == CloudConsent::Answer::turnOnRedactionAndSend);
        // Once per session: the next command of the same kind goes without a question.
        QTRY_VERIFY(!f.session.isRunningCommand());
        f.type(instruction);
        QTRY_COMPARE_WITH_TIMEOUT(f.proxy.requestCount(), 2, 10000);
        QCOMPARE(f.asked.size(), 1);
    }

    // Under redaction without the on-device check the banner offers the pattern-only send, as for an Enhance.
    void aRefusedCommandOffersThePatternOnlySend() {
        Fixture f(QStringLiteral("Seen today. On ramipril 10 mg daily. Review 2/52."));
        f.settings.setValue(SettingsKeys::redactPII, true);
        f.type(QStringLiteral("make it one paragraph"));
        auto* send = f.view->notePanel()->patternOnlySendButton();
        QTRY_VERIFY(send->isVisible());
        QCOMPARE(f.proxy.requestCount(), 0);
        QVERIFY(CommandCloudCall::isNotSentMessage(f.session.enhanceError().value_or(QString())));
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.session.versions().size(), 1, 10000);
        QCOMPARE(f.proxy.requestCount(), 1);
        QVERIFY(f.session.versionWarning(f.session.versions().first().id));
        QTRY_VERIFY(f.view->notePanel()->versionWarning()->isVisible());
    }

    void microphoneButtonStartsCommandDictation() {
        Fixture f{QString()};
        QTest::mouseClick(f.terminal()->micButton(), Qt::LeftButton);
        QCOMPARE(f.micStarts, 1);
    }
};

QTEST_MAIN(TestWorkspaceCommandTerminal)
#include "TestWorkspaceCommandTerminal.moc"
