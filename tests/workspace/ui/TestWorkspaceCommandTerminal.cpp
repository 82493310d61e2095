// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/WorkspaceView.h"

#include "commands/NoteCommandRunner.h"
#include "commands/ui/NoteCommandTerminal.h"
#include "core/KeychainAccounts.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "enhance/CloudBoundText.h"
#include "session/SessionStore.h"
#include "support/BedrockProxy.h"
#include "workspace/ui/NotePanel.h"

#include <QLabel>
#include <QPlainTextEdit>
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
    CloudBoundText cloudText{settings, OnDeviceAnalysisPass::Model{}};
    NoteCommandRunner runner{session, settings, cloudText, [](const QString& account) {
                                 return account == QLatin1String(KeychainAccounts::bedrockApiKey)
                                            ? std::optional<QString>(QStringLiteral("proxy-key"))
                                            : std::nullopt;
                             }};
    int micStarts = 0;
    std::unique_ptr<WorkspaceView> view;

    explicit Fixture(const QString& reply) : proxy(reply) {
        if (!proxy.start())
            qFatal("no loopback port");
        settings.setValue(SettingsKeys::bedrockEndpointOverride, proxy.base());
        session.setTranscript(kNote, int(kNote.size()));
        session.setModelPrepState(ModelPrepState::ready());
        WorkspaceView::Commands commands;
        commands.startCommandMic = [this](WorkspaceView::Done done) {
            ++micStarts;
            done();
        };
        commands.runOrCancelNoteCommand = [this](LineEditSurface* edits) { runner.runOrCancel(edits); };
        view = std::make_unique<WorkspaceView>(session, settings, std::move(commands));
        view->resize(1000, 800);
        view->show();
    }

    NoteCommandTerminal* terminal() const { return view->commandTerminal(); }

    void type(const QString& instruction) {
        QTest::keyClicks(terminal()->field(), instruction);
        QTest::keyClick(terminal()->field(), Qt::Key_Return);
    }
};

} // namespace

/// The note command terminal inside the workbench: typed commands reach the runner and the note on screen.
class TestWorkspaceCommandTerminal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { log::setPrintSinkForTesting([](const QString&) {}); }

    void lineCommandEditsTheNoteOnScreen() {
        Fixture f(QStringLiteral("<passage>Started on ramipril 20 mg daily.</passage>"));
        QVERIFY(f.terminal());
        QVERIFY(f.terminal()->isVisible());
        QCOMPARE(f.terminal()->header()->text(), QStringLiteral("Editing Transcript"));
        QTRY_COMPARE(f.view->notePanel()->transcriptEditor()->text(), kNote);

        f.type(QStringLiteral("line 2 change the dose to 20 mg"));
        QTRY_COMPARE_WITH_TIMEOUT(f.session.transcriptText(),
                                  QStringLiteral("Seen today.\nStarted on ramipril 20 mg daily.\nReview in 2 weeks."), 10000);
        QCOMPARE(f.view->notePanel()->transcriptEditor()->undoActionName(), QStringLiteral("Line Edit"));
        QCOMPARE(f.terminal()->field()->toPlainText(), QString());
        QCOMPARE(f.session.enhanceError(), std::nullopt);
    }

    void wholeNoteCommandSelectsTheNewVersion() {
        Fixture f(QStringLiteral("Seen today. On ramipril 10 mg daily. Review 2/52."));
        f.type(QStringLiteral("make it one paragraph"));
        QTRY_COMPARE_WITH_TIMEOUT(f.session.versions().size(), 1, 10000);
        QTRY_COMPARE(f.terminal()->header()->text(), QStringLiteral("Editing \u203A make it one paragraph"));
        QCOMPARE(f.proxy.requestCount(), 1);
    }

    void microphoneButtonStartsCommandDictation() {
        Fixture f{QString()};
        QTest::mouseClick(f.terminal()->micButton(), Qt::LeftButton);
        QCOMPARE(f.micStarts, 1);
    }
};

QTEST_MAIN(TestWorkspaceCommandTerminal)
#include "TestWorkspaceCommandTerminal.moc"
