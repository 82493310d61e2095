// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandCloudCall.h"
#include "commands/CommandTerminalState.h"
#include "commands/NoteCommandPrompts.h"
#include "commands/NoteCommandRunner.h"
#include "commands/RowEditRun.h"
#include "commands/ui/EditorLineEdits.h"
#include "commands/ui/NoteCommandTerminal.h"
#include "core/KeychainAccounts.h"
#include "core/Settings.h"
#include "editor/ui/EditorEditTarget.h"
#include "editor/ui/NativeTextEditor.h"
#include "enhance/CloudBoundText.h"
#include "enhance/FidelityGuards.h"
#include "records/HistorySnapshotTarget.h"
#include "records/SpanCategory.h"
#include "session/SessionStore.h"
#include "support/FakeAnalysisModel.h"
#include "support/HeldPool.h"
#include "support/LineEditMeaningPairs.h"
#include "support/LoopbackServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <httplib.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

/// The Bedrock proxy on a loopback port, playing a scripted reply: pieces with pauses, an error status, or a
/// stream held open until released.
class ScriptedProxy {
public:
    QStringList pieces;
    std::chrono::milliseconds pause{0};
    int status = 200;
    std::atomic_bool holdOpen{false};
    /// Holds the stream back before its first piece until released.
    std::atomic_bool holdStart{false};

    ScriptedProxy() {
        m_server.server().Post("/v1/chat/completions", [this](const httplib::Request& request,
                                                              httplib::Response& response) {
            m_server.seen(request);
            if (status != 200) {
                response.status = status;
                response.set_content("{\"error\":\"overloaded\"}", "application/json");
                return;
            }
            std::vector<std::string> events;
            for (const QString& piece : pieces)
                events.push_back(delta(piece));
            response.set_chunked_content_provider("text/event-stream", [this, events](size_t, httplib::DataSink& sink) {
                while (holdStart) {
                    if (!m_server.pause(10ms))
                        return false;
                }
                for (const std::string& event : events) {
                    sink.write(event.data(), event.size());
                    if (!m_server.pause(pause))
                        return false;
                }
                while (holdOpen) {
                    if (!m_server.pause(10ms))
                        return false;
                }
                sink.write("data: [DONE]\n\n", 14);
                sink.done();
                return true;
            });
        });
    }

    bool start() { return m_server.start(); }
    QString base() const { return m_server.origin() + QLatin1Char('/'); }
    int requestCount() const { return int(m_server.seenRequests().size()); }
    QJsonObject lastBody() const {
        const auto seen = m_server.seenRequests();
        return seen.empty() ? QJsonObject()
                            : QJsonDocument::fromJson(QByteArray::fromStdString(seen.back().body)).object();
    }

private:
    static std::string delta(const QString& content) {
        const QJsonObject event{
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{{QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), content}}}}}}};
        return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
    }

    test::LoopbackServer m_server;
};

struct CountingHistory : HistorySnapshotTarget {
    QList<DictationHistoryItem> stored;
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        stored.append(item);
        return item;
    }
};

/// A session, the note editor on screen with its line-edit target, and the runner against the proxy.
struct Fixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.conf"))};
    SessionStore session{settings};
    CountingHistory history;
    /// The on-device identifier check; unavailable unless a test says otherwise.
    test::FakeAnalysisModel analysis;
    CloudBoundText cloudText{settings, analysis.model()};
    ScriptedProxy proxy;
    std::optional<QString> storedKey = QStringLiteral("proxy-key");
    EditorEditTarget target;
    NativeTextEditor editor;
    EditorLineEdits edits{&target};
    std::unique_ptr<NoteCommandRunner> runner;

    explicit Fixture(const QString& transcript = QString()) {
        if (!proxy.start())
            qFatal("no loopback port");
        analysis.setAvailable(false);
        settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        session.setHistoryTarget(&history);
        session.setTranscript(transcript, int(transcript.size()));
        editor.resize(600, 400);
        editor.setText(transcript);
        editor.setEditTarget(&target);
        editor.show();
        runner = std::make_unique<NoteCommandRunner>(
            session, settings, cloudText,
            [this](const QString& account) {
                return account == QLatin1String(KeychainAccounts::bedrockApiKey) ? storedKey : std::nullopt;
            },
            KnownDrugNames(test::lineEditDrugGroups()));
    }

    /// Adds a version, selects it and shows it in the editor.
    void selectVersion(const QString& body) {
        TranscriptVersion version;
        version.id = QUuid::createUuid();
        version.title = QStringLiteral("Enhanced");
        version.body = body;
        session.appendVersion(version);
        session.setSelectedVersionId(version.id);
        editor.setText(body);
    }

    /// Runs `instruction` to its end; false when it did not end within 10 s.
    bool run(const QString& instruction) {
        session.setCommandText(instruction);
        const Task task = runner->start(&edits);
        return QTest::qWaitFor([task] { return !task.isRunning(); }, 10000);
    }

    bool logged(const QString& message) const {
        return std::any_of(session.debugEvents().begin(), session.debugEvents().end(),
                           [&message](const DebugEvent& event) { return event.message == message; });
    }
};

Snippet snippet(const QString& body, bool enabled) {
    Snippet s;
    s.id = QUuid::createUuid();
    s.body = body;
    s.enabled = enabled;
    return s;
}

const QString kNote =
    QStringLiteral("Seen today for review.\nStarted on ramipril 10 mg daily. BP 150/90.\nReview in 2 weeks.");

} // namespace

/**
 * Note commands against a loopback Bedrock proxy: the whole-note run into a new version, the line edit in
 * the editor on screen with its local checks, cancellation, and the failures the clinician sees.
 */
class TestNoteCommandRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeNoteRequest_data();
    void wholeNoteRequest();
    void wholeNoteStreamsIntoANewSelectedVersion();
    void wholeNoteFailures_data();
    void wholeNoteFailures();
    void cancelMidStreamKeepsEverything();
    void endedRunNeverWritesIntoTheNextOne();
    void clearAndRestoreLeaveTheTerminalReady_data();
    void clearAndRestoreLeaveTheTerminalReady();
    void lineEditRequestAndUndo();
    void wrappedLineSendsItsSentenceWithTheLineAsFocus();
    void lineEditReplies_data();
    void lineEditReplies();
    void aLineEditThatChangesMoreIsHeld_data();
    void aLineEditThatChangesMoreIsHeld();
    void aHeldLineEditChecksTheNoteAgain();
    void theTerminalAsksBeforeALineEditLands_data();
    void theTerminalAsksBeforeALineEditLands();
    void lineEditRefusesWhenTheNoteChanged();
    void unclearRemovalIsLocal();
    void redactedRoadsSendNoIdentifier();
    void aRefusedCommandMaySendOnceWithPatternsOnly_data();
    void aRefusedCommandMaySendOnceWithPatternsOnly();
    void aCommandRefusedForNameLikeWordsMaySendThemHidden();
    void streamedTextIsRestoredOnAWorker();
    void lineEditRefusals_data();
    void lineEditRefusals();
    void leftoverPlaceholdersAreNamedOnBothRoads_data();
    void leftoverPlaceholdersAreNamedOnBothRoads();
};

void TestNoteCommandRun::wholeNoteRequest_data() {
    QTest::addColumn<bool>("selectVersion");
    QTest::addColumn<QString>("message");

    const QString transcript = QStringLiteral("bp one fifty over ninety on ramipril");
    QTest::newRow("live transcript: no dictation block")
        << false
        << QStringLiteral("<instruction>\nmake it shorter\n</instruction>\n\n<document>\n") + transcript +
               QStringLiteral("\n</document>\n\n<additional>\nRenal function normal.\n</additional>");
    QTest::newRow("enhanced version: the dictation too")
        << true
        << QStringLiteral("<instruction>\nmake it shorter\n</instruction>\n\n<document>\n") + kNote +
               QStringLiteral("\n</document>\n\n<dictation>\n") + transcript +
               QStringLiteral("\n</dictation>\n\n<additional>\nRenal function normal.\n</additional>");
}

void TestNoteCommandRun::wholeNoteRequest() {
    QFETCH(bool, selectVersion);
    QFETCH(QString, message);

    Fixture f(QStringLiteral("bp one fifty over ninety on ramipril"));
    if (selectVersion)
        f.selectVersion(kNote);
    // The clinician switched the second snippet off: it stays on the machine.
    f.session.setContextCart({snippet(QStringLiteral("Renal function normal."), true),
                              snippet(QStringLiteral("Old letter, not for this note."), false)});
    f.proxy.pieces = {QStringLiteral("Short note.")};
    QVERIFY(f.run(QStringLiteral("  make it shorter \n")));

    QCOMPARE(f.proxy.requestCount(), 1);
    const QJsonObject body = f.proxy.lastBody();
    QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("claude-sonnet-4-6"));
    QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.2);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0][QStringLiteral("role")].toString(), QStringLiteral("system"));
    QCOMPARE(messages[0][QStringLiteral("content")].toString(),
             guards::appendGuards(NoteCommandPrompts::noteCommandPrompt()));
    QVERIFY(
        messages[0][QStringLiteral("content")].toString().contains(QStringLiteral("Never 'correct' a dictated dose")));
    QCOMPARE(messages[1][QStringLiteral("role")].toString(), QStringLiteral("user"));
    QCOMPARE(messages[1][QStringLiteral("content")].toString(), message);
}

void TestNoteCommandRun::wholeNoteStreamsIntoANewSelectedVersion() {
    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("Seen today. "), QStringLiteral("Ramipril 10 mg \u2014 BP 150/90. "),
                      QStringLiteral("Review 2/52.\n")};
    f.proxy.pause = 150ms;
    QStringList streamed;
    QStringList statuses;
    QObject::connect(&f.session, &SessionStore::fieldChanged, &f.session, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::enhanceStreamingText && f.session.enhanceStreamingText())
            streamed.append(*f.session.enhanceStreamingText());
        if (field == SessionStore::Field::privacyPipelineStatus && f.session.privacyPipelineStatus())
            statuses.append(*f.session.privacyPipelineStatus());
    });
    f.session.setCommandText(QStringLiteral("make it more concise and use the headings"));
    const Task task = f.runner->start(&f.edits);
    QVERIFY(f.session.isRunningCommand());
    QTRY_VERIFY_WITH_TIMEOUT(!task.isRunning(), 10000);

    QCOMPARE(statuses, (QStringList{QStringLiteral("Sending command to Bedrock AU\u2026"),
                                    QStringLiteral("Receiving edits from Bedrock AU\u2026")}));
    QVERIFY2(streamed.size() >= 2, qPrintable(streamed.join(QLatin1Char('|'))));
    QCOMPARE(streamed.first(), QStringLiteral("Seen today. "));
    // The preview already reads as the saved version will: the em dash gives way to a hyphen as it streams in.
    QVERIFY2(streamed.last().startsWith(QStringLiteral("Seen today. Ramipril 10 mg - BP 150/90.")),
             qPrintable(streamed.last()));
    for (const QString& preview : std::as_const(streamed))
        QVERIFY2(!preview.contains(QChar(0x2014)), qPrintable(preview));

    QCOMPARE(f.session.versions().size(), 1);
    const TranscriptVersion version = f.session.versions().first();
    QCOMPARE(version.title, QStringLiteral("\u203A make it more concise and use\u2026"));
    QCOMPARE(version.body, QStringLiteral("Seen today. Ramipril 10 mg - BP 150/90. Review 2/52."));
    QCOMPARE(version.modelId, std::optional<QString>(QStringLiteral("Bedrock AU \u00B7 claude-sonnet-4-6")));
    QCOMPARE(version.kind, std::optional<QString>(QStringLiteral("command")));
    QCOMPARE(f.session.selectedVersionId(), std::optional<QUuid>(version.id));
    QCOMPARE(f.history.stored.size(), 1);
    QCOMPARE(f.history.stored.first().versions, f.session.versions());
    QCOMPARE(f.session.commandText(), QString());
    QVERIFY(!f.session.isRunningCommand());
    QCOMPARE(f.session.privacyPipelineStatus(), std::nullopt);
    QCOMPARE(f.session.enhanceStreamingText(), std::nullopt);
    QCOMPARE(f.session.enhanceError(), std::nullopt);
    QVERIFY(f.logged(QStringLiteral("Command applied \u2192 new version (52 chars)")));
}

void TestNoteCommandRun::wholeNoteFailures_data() {
    QTest::addColumn<QString>("failure"); // "status", "no key", "redaction", "empty reply"
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error");

    QTest::newRow("server error")
        << QStringLiteral("status") << 1
        << ChatErrors::bedrock().httpStatus(503, QStringLiteral("{\"error\":\"overloaded\"}")).message;
    QTest::newRow("no key") << QStringLiteral("no key") << 0 << ChatErrors::bedrock().missingKey().message;
    QTest::newRow("redaction on: nothing leaves")
        << QStringLiteral("redaction") << 0 << CommandCloudCall::notSentError().message;
    QTest::newRow("blank reply") << QStringLiteral("empty reply") << 1
                                 << QStringLiteral("The command came back empty. Nothing was changed.");
}

void TestNoteCommandRun::wholeNoteFailures() {
    QFETCH(QString, failure);
    QFETCH(int, requests);
    QFETCH(QString, error);

    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("  \n")};
    if (failure == QStringLiteral("status"))
        f.proxy.status = 503;
    else if (failure == QStringLiteral("no key"))
        f.storedKey.reset();
    else if (failure == QStringLiteral("redaction"))
        f.settings.setValue(SettingsKeys::redactPII, true);
    QVERIFY(f.run(QStringLiteral("make it shorter")));

    QCOMPARE(f.proxy.requestCount(), requests);
    QCOMPARE(f.session.enhanceError(), std::optional<QString>(error));
    QVERIFY(f.logged(QStringLiteral("Command failed: ") + error));
    QVERIFY(f.session.versions().isEmpty());
    QCOMPARE(f.session.commandText(), QStringLiteral("make it shorter"));
    QVERIFY(!f.session.isRunningCommand());
    QCOMPARE(f.session.privacyPipelineStatus(), std::nullopt);
    QVERIFY(f.history.stored.isEmpty());
}

void TestNoteCommandRun::cancelMidStreamKeepsEverything() {
    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("Partial rewrite")};
    f.proxy.holdOpen = true;
    f.session.setCommandText(QStringLiteral("make it shorter"));
    const Task task = f.runner->start(&f.edits);
    QTRY_COMPARE_WITH_TIMEOUT(f.session.enhanceStreamingText(),
                              std::optional<QString>(QStringLiteral("Partial rewrite")), 10000);

    f.runner->runOrCancel(&f.edits); // the run button while running
    QVERIFY(f.logged(QStringLiteral("Command run cancelled by user")));
    QTRY_VERIFY(!task.isRunning());
    QTRY_VERIFY(f.logged(QStringLiteral("Command stopped by user")));
    QVERIFY(!f.session.isRunningCommand());
    QCOMPARE(f.session.enhanceStreamingText(), std::nullopt);
    QCOMPARE(f.session.privacyPipelineStatus(), std::nullopt);
    QCOMPARE(f.session.enhanceError(), std::nullopt);
    QVERIFY(f.session.versions().isEmpty());
    QCOMPARE(f.session.commandText(), QStringLiteral("make it shorter"));
    f.proxy.holdOpen = false;
}

void TestNoteCommandRun::endedRunNeverWritesIntoTheNextOne() {
    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("Old run's text")};
    f.proxy.holdOpen = true;
    f.session.setCommandText(QStringLiteral("make it shorter"));
    const Task first = f.runner->start(&f.edits);
    QTRY_VERIFY_WITH_TIMEOUT(f.session.enhanceStreamingText().has_value(), 10000);

    // Clearing the session drops the run; a new note and command start while the old request still closes.
    f.session.cancelTask(SessionStore::Workflow::command);
    QVERIFY(f.session.resetSession());
    f.session.setTranscript(kNote, int(kNote.size()));
    f.editor.setText(kNote);
    f.proxy.holdOpen = false;
    f.proxy.pieces = {QStringLiteral("New run's note.")};
    QVERIFY(f.run(QStringLiteral("make it formal")));

    QVERIFY(!first.isRunning());
    QCOMPARE(f.session.versions().size(), 1);
    QCOMPARE(f.session.versions().first().body, QStringLiteral("New run's note."));
    QVERIFY(!f.logged(QStringLiteral("Command stopped by user")));
    QVERIFY(!f.session.isRunningCommand());
}

void TestNoteCommandRun::clearAndRestoreLeaveTheTerminalReady_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<bool>("restore");
    const QString wholeNote = QStringLiteral("make it shorter");
    const QString lineEdit = QStringLiteral("line 2 change the dose to 20 mg");
    QTest::newRow("whole-note command, Clear") << wholeNote << false;
    QTest::newRow("whole-note command, restore") << wholeNote << true;
    QTest::newRow("line edit, Clear") << lineEdit << false;
    QTest::newRow("line edit, restore") << lineEdit << true;
}

// A Clear or restore while the request is still open: the terminal shows nothing of the dropped run, offers
// Stop for nothing, and the next command runs.
void TestNoteCommandRun::clearAndRestoreLeaveTheTerminalReady() {
    QFETCH(QString, instruction);
    QFETCH(bool, restore);
    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("<passage>First patient's rewrite")};
    f.proxy.holdOpen = true;
    f.session.setCommandText(instruction);
    const Task dropped = f.runner->start(&f.edits);
    QTRY_COMPARE_WITH_TIMEOUT(f.proxy.requestCount(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.session.privacyPipelineStatus() &&
                                 f.session.privacyPipelineStatus()->startsWith(QStringLiteral("Receiving")),
                             10000);
    QVERIFY(f.session.isRunningCommand());

    const QString nextNote = QStringLiteral("Second patient seen for knee pain.");
    if (restore) {
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Knee review");
        item.transcriptText = nextNote;
        QVERIFY(f.session.restoreHistoryItem(item));
    } else {
        QVERIFY(f.session.resetSession());
        f.session.setTranscript(nextNote, int(nextNote.size()));
    }
    f.editor.setText(nextNote);

    QVERIFY(dropped.isCancelled());
    QVERIFY(!f.session.isRunningCommand());
    QCOMPARE(f.session.enhanceStreamingText(), std::nullopt);
    QCOMPARE(f.session.privacyPipelineStatus(), std::nullopt);
    const CommandTerminalState terminal = CommandTerminalState::from(CommandTerminalState::inputsOf(f.session));
    QCOMPARE(terminal.header, QStringLiteral("Editing Transcript"));
    QCOMPARE(terminal.runFace, CommandTerminalState::Face::run);
    QCOMPARE(terminal.runEnabled, terminal.canRun);
    QCOMPARE(terminal.canRun, restore); // a restore keeps the instruction, a Clear empties it

    f.proxy.holdOpen = false;
    f.proxy.pieces = {QStringLiteral("Knee pain, seen today.")};
    QVERIFY(f.run(QStringLiteral("make it formal")));
    QCOMPARE(f.session.versions().size(), 1);
    QCOMPARE(f.session.versions().first().body, QStringLiteral("Knee pain, seen today."));
    QVERIFY(!f.session.isRunningCommand());
    QCOMPARE(f.session.enhanceStreamingText(), std::nullopt);
    QVERIFY(!f.logged(QStringLiteral("Command stopped by user")));
}

void TestNoteCommandRun::lineEditRequestAndUndo() {
    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("<passage>Started on ramipril "),
                      QStringLiteral("20 mg daily. BP 150/90.</passage>")};
    f.proxy.pause = 50ms;
    bool streamed = false;
    QStringList statuses;
    QObject::connect(&f.session, &SessionStore::fieldChanged, &f.session, [&](SessionStore::Field field) {
        streamed |= field == SessionStore::Field::enhanceStreamingText;
        if (field == SessionStore::Field::privacyPipelineStatus && f.session.privacyPipelineStatus())
            statuses.append(*f.session.privacyPipelineStatus());
    });
    QVERIFY(f.run(QStringLiteral("line 2 change the dose to 20 mg")));

    const QJsonObject body = f.proxy.lastBody();
    QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("claude-haiku-4-5"));
    QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.0);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages[0][QStringLiteral("content")].toString(),
             NoteCommandPrompts::passageEditPrompt() + guards::fidelityGuardForPassageEdit());
    // Line 2 is one paragraph of two sentences: both are the passage, and the line adds no focus.
    QCOMPARE(messages[1][QStringLiteral("content")].toString(),
             QStringLiteral(
                 "<instruction>\nchange the dose to 20 mg\n</instruction>\n\n<passage>\nStarted on ramipril 10 mg "
                 "daily. BP 150/90.\n</passage>"));
    QCOMPARE(statuses, (QStringList{QStringLiteral("Sending line 2 to Bedrock AU\u2026"),
                                    QStringLiteral("Receiving edit for line 2\u2026")}));
    QVERIFY(!streamed);

    QCOMPARE(f.session.enhanceError(), std::nullopt);
    const QString edited =
        QStringLiteral("Seen today for review.\nStarted on ramipril 20 mg daily. BP 150/90.\nReview in 2 weeks.");
    QCOMPARE(f.editor.text(), edited);
    QCOMPARE(f.editor.undoActionName(), QStringLiteral("Line Edit"));
    QCOMPARE(f.session.commandText(), QString());
    QVERIFY(f.session.versions().isEmpty());
    QVERIFY(!f.session.isRunningCommand());
    QCOMPARE(f.session.privacyPipelineStatus(), std::nullopt);
    QVERIFY(f.logged(QStringLiteral("Row command applied in place on line 2: 43 \u2192 43 chars sent/received")));

    f.editor.undo();
    QCOMPARE(f.editor.text(), kNote);
}

void TestNoteCommandRun::wrappedLineSendsItsSentenceWithTheLineAsFocus() {
    const QString sentence = QStringLiteral(
        "She was started on ramipril 10 mg daily after the last visit and reports a dry cough at night that keeps her "
        "awake, some dizziness on standing in the mornings, and no swelling of the ankles or shortness of breath.");
    const QString note = QStringLiteral("Seen today.\n") + sentence + QStringLiteral(" Review in 2 weeks.");
    Fixture f(note);
    // Line 3 lies inside the wrapped sentence, at the editor's current width.
    const LineEditResult third = f.edits.rangeForLines({3}, note);
    QVERIFY(std::holds_alternative<TextRange>(third));
    const TextRange line = std::get<TextRange>(third);
    const QString focus = note.sliced(line.location, line.length).trimmed();
    QVERIFY2(line.location > 12 && line.end() < 12 + sentence.size(), qPrintable(focus));

    f.proxy.pieces = {QStringLiteral("<passage>") + sentence + QStringLiteral("</passage>")};
    QVERIFY(f.run(QStringLiteral("line 3 say light-headed instead of dizziness")));
    const QJsonArray messages = f.proxy.lastBody().value(QStringLiteral("messages")).toArray();
    QCOMPARE(
        messages[1][QStringLiteral("content")].toString(),
        guards::instructionPassageMessage(QStringLiteral("say light-headed instead of dizziness"), sentence, focus));
    QVERIFY(messages[1][QStringLiteral("content")].toString().contains(QStringLiteral("\n\n<focus>\n") + focus));
    QCOMPARE(f.session.enhanceError(), std::nullopt);
    QCOMPARE(f.editor.text(), note);
}

void TestNoteCommandRun::lineEditReplies_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("note");  // the editor's text afterwards
    QTest::addColumn<QString>("error"); // empty: applied

    const QString unchanged = kNote;
    QTest::newRow("new number") << QStringLiteral("line 2 fix the dose")
                                << QStringLiteral("<passage>Started on ramipril 100 mg daily. BP 150/90.</passage>")
                                << unchanged
                                << QStringLiteral("The edit introduced \u201c100\u201d, which isn't in that line or "
                                                  "your instruction. Nothing was changed.");
    QTest::newRow("number in the instruction")
        << QStringLiteral("line 2 change the dose to 100 mg")
        << QStringLiteral("<passage>Started on ramipril 100 mg daily. BP 150/90.</passage>")
        << QStringLiteral("Seen today for review.\nStarted on ramipril 100 mg daily. BP 150/90.\nReview in 2 weeks.")
        << QString();
    QTest::newRow("too long")
        << QStringLiteral("line 2 expand")
        << QStringLiteral("<passage>") + QString(207, u'a') + QStringLiteral("</passage>") << unchanged
        << QStringLiteral("The edit came back much longer than the line it was meant to change. Nothing was changed.");
    QTest::newRow("blank reply is no deletion") << QStringLiteral("line 2 tidy") << QStringLiteral(" \n") << unchanged
                                                << QStringLiteral("The edit came back empty. Nothing was changed.");
    QTest::newRow("empty passage deletes the paragraph and its line end")
        << QStringLiteral("line 2 delete it") << QStringLiteral("<passage></passage>")
        << QStringLiteral("Seen today for review.\nReview in 2 weeks.") << QString();
}

void TestNoteCommandRun::lineEditReplies() {
    QFETCH(QString, instruction);
    QFETCH(QString, reply);
    QFETCH(QString, note);
    QFETCH(QString, error);

    Fixture f(kNote);
    f.proxy.pieces = {reply};
    QVERIFY(f.run(instruction));
    QCOMPARE(f.proxy.requestCount(), 1);
    QCOMPARE(f.editor.text(), note);
    QCOMPARE(f.session.enhanceError(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    QCOMPARE(f.session.commandText().isEmpty(), error.isEmpty());
    QVERIFY(!f.session.isRunningCommand());
}

void TestNoteCommandRun::aLineEditThatChangesMoreIsHeld_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("apply");
    const QString renamed = QStringLiteral("<passage>Started on metformin 10 mg daily. BP 150/90.</passage>");
    const QString renamedQuestion = QStringLiteral(
        "The edit changes \u201cramipril\u201d to \u201cmetformin\u201d in line 2, which your instruction didn't "
        "name.");
    QTest::newRow("a drug of the runner's lexicon renamed, applied")
        << QStringLiteral("line 2 fix the spelling") << renamed << renamedQuestion << true;
    QTest::newRow("a drug of the runner's lexicon renamed, discarded")
        << QStringLiteral("line 2 fix the spelling") << renamed << renamedQuestion << false;
    QTest::newRow("a reading reversed, applied")
        << QStringLiteral("line 2 make it more concise")
        << QStringLiteral("<passage>Started on ramipril 10 mg daily. BP 90/150.</passage>")
        << QStringLiteral("The edit changes \u201cBP 150/90\u201d to \u201cBP 90/150\u201d in line 2, which your "
                          "instruction didn't name.")
        << true;
}

// Nothing changes until the clinician answers: Apply puts the edit in as one undo step, Discard leaves the note as
// it was, byte for byte, with the instruction still in the field.
void TestNoteCommandRun::aLineEditThatChangesMoreIsHeld() {
    QFETCH(QString, instruction);
    QFETCH(QString, reply);
    QFETCH(QString, question);
    QFETCH(bool, apply);

    Fixture f(kNote);
    f.proxy.pieces = {reply};
    QVERIFY(f.run(instruction));
    PendingLineEdit& pending = f.runner->pendingLineEdit();
    QVERIFY(pending.offer());
    QCOMPARE(pending.offer()->question, question);
    QCOMPARE(f.editor.text(), kNote);
    QCOMPARE(f.session.enhanceError(), std::nullopt);
    QVERIFY(!f.session.isRunningCommand());
    QCOMPARE(f.session.commandText(), instruction);

    const QString edited = guards::extractPassage(reply);
    QCOMPARE(pending.offer()->edited, edited);
    if (apply) {
        pending.apply();
        QCOMPARE(f.editor.text(),
                 QString(kNote).replace(QStringLiteral("Started on ramipril 10 mg daily. BP 150/90."), edited));
        QCOMPARE(f.editor.undoActionName(), QStringLiteral("Line Edit"));
        QCOMPARE(f.session.commandText(), QString());
        f.editor.undo();
        QCOMPARE(f.editor.text(), kNote);
    } else {
        pending.discard();
        QCOMPARE(f.editor.text().toUtf8(), kNote.toUtf8());
        QCOMPARE(f.session.commandText(), instruction);
        QVERIFY(f.logged(QStringLiteral("Row command discarded by the clinician on line 2")));
    }
    QVERIFY(!pending.offer());
}

// An offer belongs to the note it was made for: a new command withdraws it, and typed over meanwhile, Apply puts
// nothing in.
void TestNoteCommandRun::aHeldLineEditChecksTheNoteAgain() {
    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("<passage>Started on metformin 10 mg daily. BP 150/90.</passage>")};
    QVERIFY(f.run(QStringLiteral("line 2 fix the spelling")));
    QVERIFY(f.runner->pendingLineEdit().offer());
    f.session.setCommandText(QStringLiteral("make it shorter"));
    f.runner->start(&f.edits);
    QVERIFY(!f.runner->pendingLineEdit().offer());
    QTRY_VERIFY_WITH_TIMEOUT(!f.session.isRunningCommand(), 10000);

    Fixture typed(kNote);
    typed.proxy.pieces = f.proxy.pieces;
    QVERIFY(typed.run(QStringLiteral("line 2 fix the spelling")));
    QVERIFY(typed.runner->pendingLineEdit().offer());
    QVERIFY(typed.editor.replaceText({0, 0}, QStringLiteral("Dr A. ")));
    typed.runner->pendingLineEdit().apply();
    QCOMPARE(typed.editor.text(), QStringLiteral("Dr A. ") + kNote);
    QCOMPARE(typed.session.enhanceError(),
             std::optional<QString>(QStringLiteral("The note changed while the edit was running, so nothing was "
                                                   "replaced.")));
}

void TestNoteCommandRun::theTerminalAsksBeforeALineEditLands_data() {
    QTest::addColumn<bool>("apply");
    QTest::newRow("Return on Apply") << true;
    QTest::newRow("Discard") << false;
}

// In the terminal as the clinician sees it: the question with the changed word marked, the keyboard on Apply,
// and the note touched only by Apply, as one undo step.
void TestNoteCommandRun::theTerminalAsksBeforeALineEditLands() {
    QFETCH(bool, apply);
    Fixture f(kNote);
    NoteCommandTerminal terminal(f.session,
                                 {[&f] { f.runner->runOrCancel(&f.edits); }, {}, &f.runner->pendingLineEdit()});
    terminal.show();
    QVERIFY(QTest::qWaitForWindowActive(&terminal));
    f.proxy.pieces = {QStringLiteral("<passage>Started on ramipril 10 mg daily, stop. BP 150/90.</passage>")};
    f.session.setCommandText(QStringLiteral("line 2 make it clearer"));
    QTRY_VERIFY(terminal.runButton()->isEnabled());
    QTest::mouseClick(terminal.runButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(terminal.lineEditOffer()->isVisible(), 10000);
    QCOMPARE(terminal.offerQuestion()->text(),
             QStringLiteral("The edit adds \u201cstop\u201d in line 2, which your instruction didn't name."));
    QVERIFY(terminal.offerText()->text().contains(QStringLiteral("<b><u>stop</u></b>")));
    QTRY_COMPARE(QApplication::focusWidget(), terminal.applyButton());
    QCOMPARE(f.editor.text(), kNote);

    if (!apply) {
        QTest::mouseClick(terminal.discardButton(), Qt::LeftButton);
        QCOMPARE(f.editor.text().toUtf8(), kNote.toUtf8());
        QVERIFY(!terminal.lineEditOffer()->isVisible());
        return;
    }
    QTest::keyClick(terminal.applyButton(), Qt::Key_Return);
    QCOMPARE(f.editor.text(), QString(kNote).replace(QStringLiteral("daily."), QStringLiteral("daily, stop.")));
    QVERIFY(!terminal.lineEditOffer()->isVisible());
    QCOMPARE(f.editor.undoActionName(), QStringLiteral("Line Edit"));
    f.editor.undo();
    QCOMPARE(f.editor.text(), kNote);
}

void TestNoteCommandRun::lineEditRefusesWhenTheNoteChanged() {
    Fixture f(kNote);
    f.proxy.pieces = {QStringLiteral("<passage>Started on ramipril 20 mg daily. BP 150/90.</passage>")};
    f.proxy.holdOpen = true;
    f.session.setCommandText(QStringLiteral("line 2 change the dose to 20 mg"));
    const Task task = f.runner->start(&f.edits);
    QTRY_COMPARE_WITH_TIMEOUT(f.proxy.requestCount(), 1, 10000);

    // The clinician types at the start of the note while the model works: the passage moves.
    QVERIFY(f.editor.replaceText({0, 0}, QStringLiteral("Dr A. ")));
    f.proxy.holdOpen = false;
    QTRY_VERIFY_WITH_TIMEOUT(!task.isRunning(), 10000);

    QCOMPARE(f.session.enhanceError(), std::optional<QString>(QStringLiteral(
                                           "The note changed while the edit was running, so nothing was replaced.")));
    QCOMPARE(f.editor.text(), QStringLiteral("Dr A. ") + kNote);
    QCOMPARE(f.session.commandText(), QStringLiteral("line 2 change the dose to 20 mg"));
    QVERIFY(!f.session.isRunningCommand());
}

void TestNoteCommandRun::unclearRemovalIsLocal() {
    const QString note = QStringLiteral("Seen today.\nStarted on the oversight [unclear] daily\nReview.");
    Fixture f(note);
    QVERIFY(f.run(QStringLiteral("line 2 please take out all the [unclear] markers")));

    QCOMPARE(f.proxy.requestCount(), 0);
    QCOMPARE(f.editor.text(), QStringLiteral("Seen today.\nStarted on the oversight daily\nReview."));
    QCOMPARE(f.editor.undoActionName(), QStringLiteral("Line Edit"));
    QVERIFY(f.logged(QStringLiteral("Row command (local): removed 1 [unclear] on line 2")));
    QCOMPARE(f.session.commandText(), QString());
    QVERIFY(!f.session.isRunningCommand());
}

void TestNoteCommandRun::redactedRoadsSendNoIdentifier() {
    const QString note =
        QStringLiteral("Seen today.\nJane Citizen started on ramipril 10 mg daily.\nCall 0412 345 678.");
    Fixture f(note);
    f.settings.setValue(SettingsKeys::redactPII, true);
    f.analysis.setAvailable(true);
    f.analysis.setAnswer([](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> names;
        if (chunk.contains(QStringLiteral("Jane Citizen")))
            names.append({rawValue(SpanCategory::personName), QStringLiteral("Jane Citizen"), {}});
        return test::analysisJson(names);
    });
    const auto leaked = [&f] {
        const QByteArray body = QJsonDocument(f.proxy.lastBody()).toJson();
        return body.contains("Jane") || body.contains("Citizen") || body.contains("0412");
    };

    // A line edit: the reply is restored before the checks, so the placeholder's digit is no new number.
    f.proxy.pieces = {QStringLiteral("<passage>[PERSON_1] started on ramipril 20 mg daily.</passage>")};
    QVERIFY(f.run(QStringLiteral("line 2 change the dose to 20 mg")));
    QCOMPARE(f.proxy.requestCount(), 1);
    QVERIFY(!leaked());
    QVERIFY(QJsonDocument(f.proxy.lastBody()).toJson().contains("[PERSON_1]"));
    QCOMPARE(f.session.enhanceError(), std::nullopt);
    const QString edited =
        QStringLiteral("Seen today.\nJane Citizen started on ramipril 20 mg daily.\nCall 0412 345 678.");
    QCOMPARE(f.editor.text(), edited);

    // The whole note: the streamed and the final text come back with the originals.
    f.session.setTranscript(edited, int(edited.size()));
    f.proxy.pieces = {QStringLiteral("[PERSON_1]: ramipril 20 mg daily. "), QStringLiteral("Call [PHONE_1].")};
    QStringList streamed;
    QObject::connect(&f.session, &SessionStore::fieldChanged, &f.session, [&](SessionStore::Field field) {
        if (field == SessionStore::Field::enhanceStreamingText && f.session.enhanceStreamingText())
            streamed.append(*f.session.enhanceStreamingText());
    });
    QVERIFY(f.run(QStringLiteral("make it one paragraph")));
    QCOMPARE(f.proxy.requestCount(), 2);
    QVERIFY(!leaked());
    QCOMPARE(f.session.enhanceError(), std::nullopt);
    QCOMPARE(f.session.versions().size(), 1);
    QCOMPARE(f.session.versions().first().body,
             QStringLiteral("Jane Citizen: ramipril 20 mg daily. Call 0412 345 678."));
    for (const QString& text : streamed)
        QVERIFY2(!text.contains(QStringLiteral("[PERSON_1]")), qPrintable(text));
}

void TestNoteCommandRun::aRefusedCommandMaySendOnceWithPatternsOnly_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("checkRuns"); // the on-device check runs and finds nobody; else it cannot run
    QTest::newRow("whole note, no check") << QStringLiteral("make it one paragraph")
                                          << QStringLiteral("Jane Citizen on ramipril. Call [PHONE_1].") << false;
    QTest::newRow("whole note, nobody found") << QStringLiteral("make it one paragraph")
                                              << QStringLiteral("Jane Citizen on ramipril. Call [PHONE_1].") << true;
    QTest::newRow("line edit, no check") << QStringLiteral("line 2 change the dose to 20 mg")
                                         << QStringLiteral(
                                                "<passage>Jane Citizen started on ramipril 20 mg daily.</passage>")
                                         << false;
}

// Under redaction a command refused for want of a working check offers what the Enhance offers: one send with
// the fixed patterns alone, which then carries its warning.
void TestNoteCommandRun::aRefusedCommandMaySendOnceWithPatternsOnly() {
    QFETCH(QString, instruction);
    QFETCH(QString, reply);
    QFETCH(bool, checkRuns);
    const QString note =
        QStringLiteral("Seen today.\nJane Citizen started on ramipril 10 mg daily.\nCall 0412 345 678.");
    Fixture f(note);
    f.settings.setValue(SettingsKeys::redactPII, true);
    f.analysis.setAvailable(checkRuns);
    f.analysis.setAnswer([](const QString&, int) -> GenerationResult { return test::analysisJson({}); });
    const bool lineEdit = instruction.startsWith(QStringLiteral("line"));
    f.proxy.pieces = {reply};

    QVERIFY(f.run(instruction));
    QCOMPARE(f.proxy.requestCount(), 0);
    const Error refusal = checkRuns ? CommandCloudCall::refusal(CloudBoundText::unfoundNamesError({"Jane Citizen"}))
                                    : CommandCloudCall::notSentError();
    QCOMPARE(f.session.enhanceError(), refusal.message);
    QVERIFY(CommandCloudCall::isNotSentMessage(refusal.message));

    QVERIFY(f.runner->sendRefusedWithPatternOnly());
    const Task resent = f.session.task(SessionStore::Workflow::command);
    QVERIFY(QTest::qWaitFor([resent] { return !resent.isRunning(); }, 10000));
    QCOMPARE(f.proxy.requestCount(), 1);
    QVERIFY(!QJsonDocument(f.proxy.lastBody()).toJson().contains("0412"));
    const std::optional<QString> warning =
        lineEdit ? f.session.enhanceError() : f.session.versionWarning(f.session.versions().last().id);
    QVERIFY(warning);
    QVERIFY2(warning->contains(checkRuns ? QStringLiteral("found no names") : QStringLiteral("may have been sent")),
             qPrintable(*warning));
    if (lineEdit)
        QCOMPARE(f.editor.text(),
                 QStringLiteral("Seen today.\nJane Citizen started on ramipril 20 mg daily.\nCall 0412 345 678."));
    else
        QCOMPARE(f.session.versions().last().body, QStringLiteral("Jane Citizen on ramipril. Call 0412 345 678."));
    // Once: the offer went with the refusal it answered; and an Enhance takes a new refusal's banner over.
    QVERIFY(!f.runner->sendRefusedWithPatternOnly());
    f.analysis.setAvailable(false);
    f.session.setTranscript(f.editor.text(), int(f.editor.text().size())); // as the workbench keeps them in step
    QVERIFY(f.run(instruction));
    QCOMPARE(f.session.enhanceError(), CommandCloudCall::notSentError().message);
    f.session.setIsEnhancing(true);
    QVERIFY(!f.runner->sendRefusedWithPatternOnly());
    QCOMPARE(f.proxy.requestCount(), 1);
}

// The question's first way on: the words it names go as placeholders and come back in the filed version.
void TestNoteCommandRun::aCommandRefusedForNameLikeWordsMaySendThemHidden() {
    Fixture f(QStringLiteral("Seen today.\nJane Citizen started on ramipril 10 mg daily."));
    f.settings.setValue(SettingsKeys::redactPII, true);
    f.analysis.setAvailable(true);
    f.analysis.setAnswer([](const QString&, int) -> GenerationResult { return test::analysisJson({}); });
    f.proxy.pieces = {QStringLiteral("[PERSON_1] on ramipril.")};
    QVERIFY(f.run(QStringLiteral("make it one paragraph")));
    QCOMPARE(f.proxy.requestCount(), 0);
    QVERIFY(f.session.enhanceError());
    QVERIFY2(CloudBoundText::isUnfoundNamesMessage(*f.session.enhanceError()), qPrintable(*f.session.enhanceError()));
    QVERIFY2(f.session.enhanceError()->contains(QStringLiteral("\u201CJane Citizen\u201D")),
             qPrintable(*f.session.enhanceError()));

    QVERIFY(f.runner->sendRefusedWithNameLikeWordsHidden());
    const Task resent = f.session.task(SessionStore::Workflow::command);
    QVERIFY(QTest::qWaitFor([resent] { return !resent.isRunning(); }, 10000));
    QCOMPARE(f.proxy.requestCount(), 1);
    QVERIFY(!QJsonDocument(f.proxy.lastBody()).toJson().contains("Jane"));
    QCOMPARE(f.session.versions().last().body, QStringLiteral("Jane Citizen on ramipril."));
    QCOMPARE(f.session.versionWarning(f.session.versions().last().id), std::nullopt);
}

// The streamed text is restored on a worker: while every thread of the pool is taken the piece that came in is
// not shown, placeholders and all; once one is free it is, with the name put back.
void TestNoteCommandRun::streamedTextIsRestoredOnAWorker() {
    Fixture f(QStringLiteral("Seen today.\nJane Citizen started on ramipril 10 mg daily."));
    f.settings.setValue(SettingsKeys::redactPII, true);
    f.analysis.setAvailable(true);
    f.analysis.setAnswer([](const QString&, int) -> GenerationResult {
        return test::analysisJson({{QStringLiteral("personName"), QStringLiteral("Jane Citizen"), {}}});
    });
    f.proxy.pieces = {QStringLiteral("[PERSON_1] on ramipril.")};
    f.proxy.holdStart = true;
    f.proxy.holdOpen = true;
    f.session.setCommandText(QStringLiteral("make it one paragraph"));
    const Task task = f.runner->start(&f.edits);
    QTRY_COMPARE_WITH_TIMEOUT(f.proxy.requestCount(), 1, 10000);

    test::HeldPool pool;
    f.proxy.holdStart = false;
    QTRY_COMPARE(f.session.privacyPipelineStatus(),
                 std::optional<QString>(QStringLiteral("Receiving edits from Bedrock AU\u2026")));
    QTest::qWait(300); // time for the paced piece to reach this thread, where it must wait
    QCOMPARE(f.session.enhanceStreamingText(), std::nullopt);
    pool.release();
    QTRY_COMPARE(f.session.enhanceStreamingText(), std::optional<QString>(QStringLiteral("Jane Citizen on ramipril.")));
    f.proxy.holdOpen = false;
    QTRY_VERIFY_WITH_TIMEOUT(!task.isRunning(), 10000);
    QCOMPARE(f.session.versions().last().body, QStringLiteral("Jane Citizen on ramipril."));
}

void TestNoteCommandRun::lineEditRefusals_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("error");

    QTest::newRow("redaction on: nothing leaves")
        << kNote << QStringLiteral("line 2 fix the dose") << false << CommandCloudCall::notSentError().message;
    QTest::newRow("nothing to do") << kNote << QStringLiteral("line 3") << false
                                   << QStringLiteral("Say what to change on line 3.");
    QTest::newRow("past the end") << kNote << QStringLiteral("line 40 fix it") << false
                                  << QStringLiteral("There is no line 40: the note has 3 lines at this window size.");
    QTest::newRow("one-line note") << QStringLiteral("Seen.") << QStringLiteral("lines 2 to 3 fix it") << false
                                   << QStringLiteral("There is no line 3: the note has 1 line at this window size.");
    QTest::newRow("no marker") << kNote << QStringLiteral("line 2 remove the unclear") << false
                               << QStringLiteral("There is no [unclear] on line 2.");
    QTest::newRow("while dictating") << kNote << QStringLiteral("line 2 fix it") << true
                                     << QStringLiteral("Stop recording before editing the transcript by line.");
}

void TestNoteCommandRun::lineEditRefusals() {
    QFETCH(QString, note);
    QFETCH(QString, instruction);
    QFETCH(bool, recording);
    QFETCH(QString, error);

    Fixture f(note);
    f.session.setIsRecording(recording);
    f.settings.setValue(SettingsKeys::redactPII, QByteArray(QTest::currentDataTag()).startsWith("redaction"));
    QVERIFY(f.run(instruction));
    QCOMPARE(f.session.enhanceError(), std::optional<QString>(error));
    QCOMPARE(f.proxy.requestCount(), 0);
    QCOMPARE(f.editor.text(), note);
    QCOMPARE(f.session.commandText(), instruction);
    QVERIFY(!f.session.isRunningCommand());
}

void TestNoteCommandRun::leftoverPlaceholdersAreNamedOnBothRoads_data() {
    QTest::addColumn<bool>("lineEdit");
    QTest::addColumn<QString>("placeholder"); // as the reply writes it
    for (const bool lineEdit : {false, true}) {
        for (const char* placeholder : {"[PERSON_9]", "Person 1", "[PERSON\\_1]", "\\[PERSON\\_1\\]", "[NAME_1]"})
            QTest::addRow("%s: %s", lineEdit ? "line edit" : "whole note", placeholder)
                << lineEdit << QString::fromUtf8(placeholder);
    }
}

// A reply that keeps a placeholder the identifier did not come back into: the whole note is filed with the
// warning an Enhance gives, and a line edit is refused for that cause, not for the placeholder's digit.
void TestNoteCommandRun::leftoverPlaceholdersAreNamedOnBothRoads() {
    QFETCH(bool, lineEdit);
    QFETCH(QString, placeholder);
    const QString note = QStringLiteral("Seen today.\nJane Citizen started on ramipril 10 mg daily.\nReview.");
    Fixture f(note);
    f.settings.setValue(SettingsKeys::redactPII, true);
    f.analysis.setAvailable(true);
    f.analysis.setAnswer([](const QString& chunk, int) -> GenerationResult {
        QList<test::ModelSpan> names;
        if (chunk.contains(QStringLiteral("Jane Citizen")))
            names.append({rawValue(SpanCategory::personName), QStringLiteral("Jane Citizen"), {}});
        return test::analysisJson(names);
    });
    const QString edited = placeholder + QStringLiteral(" started on ramipril 20 mg daily.");
    f.proxy.pieces = {lineEdit ? QStringLiteral("<passage>") + edited + QStringLiteral("</passage>")
                               : QStringLiteral("Seen today. ") + edited};
    const QString instruction =
        lineEdit ? QStringLiteral("line 2 change the dose to 20 mg") : QStringLiteral("change the dose to 20 mg");
    QVERIFY(f.run(instruction));
    QCOMPARE(f.proxy.requestCount(), 1);
    QVERIFY(QJsonDocument(f.proxy.lastBody()).toJson().contains("[PERSON_1] started"));

    if (lineEdit) {
        QCOMPARE(f.session.enhanceError(), RowEditRun::leftoverPlaceholdersMessage({placeholder}));
        QCOMPARE(f.editor.text(), note);
        QCOMPARE(f.session.commandText(), instruction);
        QVERIFY(f.logged(QStringLiteral("Row command rejected locally: leftoverPlaceholders")));
    } else {
        QCOMPARE(f.session.versions().size(), 1);
        const TranscriptVersion version = f.session.versions().first();
        QCOMPARE(version.body, QStringLiteral("Seen today. ") + edited);
        QCOMPARE(f.session.versionWarning(version.id), CloudBoundText::leftoverWarning({placeholder}));
    }
    QVERIFY(!f.session.isRunningCommand());
}

QTEST_MAIN(TestNoteCommandRun)
#include "TestNoteCommandRun.moc"
