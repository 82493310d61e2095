// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for one keystroke in the whole workbench (the session, the status line, the diagnostics and every
// other view that follows the note), on notes of 700, 2,000 and 20,000 lines: key press to the editor's
// repaint, with the queued updates it causes. Goal: under 16 ms (one frame at 60 Hz) at 20,000 lines. Beside it,
// the same keystroke in a plain QPlainTextEdit holding the same note, the least a keystroke can cost: at 20,000
// lines the median should stay within twice that, the 99th percentile under 8 ms. The session's recovery copy is
// kept as the application keeps it, written every 100 ms of typing here rather than every 2 s, so that writes land
// among the keystrokes measured; the keystrokes whose frame took a write have a row of their own, which should
// stay under 8 ms at 20,000 lines.
#include "PaintCount.h"
#include "Typing.h"
#include "core/KeychainAccounts.h"
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionStore.h"
#include "store/DictationHistoryStore.h"
#include "store/SessionRecoveryFile.h"
#include "workspace/SessionRecovery.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <vector>

using namespace vantrel;

namespace {

constexpr int keystrokes = 400;

/// Each keystroke's queued updates; one that brought no paint is painted here, so none is counted without one.
std::function<void()> nextFrame(QPlainTextEdit& editor, const bench::PaintCount& paints) {
    return [&editor, &paints] {
        const int paintsBefore = paints.count();
        QApplication::processEvents();
        if (paints.count() == paintsBefore)
            editor.viewport()->repaint();
    };
}

bench::Figures typedWithFrames(QPlainTextEdit& editor) {
    const bench::PaintCount paints(*editor.viewport());
    return bench::typing(editor, keystrokes, nextFrame(editor, paints));
}

struct WorkbenchTyping {
    bench::Figures all;
    std::vector<double> metWrite; ///< the keystrokes during which the recovery copy's write was taken
};

/// Types into the workbench's `editor`, telling apart the keystrokes whose frame took a recovery write.
WorkbenchTyping typedWithRecovery(QPlainTextEdit& editor, const SessionRecovery& recovery) {
    const bench::PaintCount paints(*editor.viewport());
    const std::function<void()> frame = nextFrame(editor, paints);
    std::vector<double> all;
    WorkbenchTyping typed;
    for (int i = 0; i < keystrokes; ++i) {
        const bool waiting = recovery.isWritePending();
        all.push_back(bench::keystroke(editor, frame));
        if (waiting && !recovery.isWritePending())
            typed.metWrite.push_back(all.back());
    }
    typed.all = bench::summary(std::move(all));
    return typed;
}

void placeCaretMidway(QPlainTextEdit& editor) {
    editor.setFocus();
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(cursor);
    QApplication::processEvents();
}

void print(const char* what, int lines, const bench::Figures& figures) {
    std::printf("  %-22s %6d lines: median %7.3f ms, 90th %7.3f ms, 99th %7.3f ms, worst %7.3f ms\n", what, lines,
                figures.median, figures.ninetieth, figures.ninetyNinth, figures.worst);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    // A key of its own in the keyring, removed at the end.
    const KeychainStore keychain(QStringLiteral("com.vantrel.bench.") + QUuid::createUuid().toString());
    const HistoryCrypto crypto(keychain, folder.path());

    std::printf("Keystroke in the workbench, key press to repaint with its queued updates\n");
    for (const int lines : {700, 2000, 20000}) {
        SessionStore session(settings);
        DictationHistoryStore history(crypto, settings);
        SessionRecoveryFile copy(crypto);
        SessionRecovery recovery(session, copy, history, SessionRecovery::Timing{100});
        int copiesWritten = 0;
        QObject::connect(&copy, &SessionRecoveryFile::written, &copy,
                         [&](const std::optional<QString>& failure) { copiesWritten += failure ? 0 : 1; });
        QFile::remove(copy.filePath()); // the copy of the note typed into before: not this one's
        recovery.start();
        WorkspaceView view(session, settings, {});
        view.resize(1200, 800);
        view.show();
        session.setTranscriptText(bench::longNote(lines));
        QApplication::processEvents();
        NativeTextEditor* editor = view.notePanel()->transcriptEditor();
        placeCaretMidway(*editor);
        copiesWritten = 0;
        const WorkbenchTyping typed = typedWithRecovery(*editor, recovery);
        const bench::Figures& workbench = typed.all;
        const int copiesWhileTyping = copiesWritten;

        // The plain editor at the size the note editor has in the workbench, alone on the screen.
        view.hide();
        QPlainTextEdit plain;
        plain.resize(editor->size());
        plain.setFont(editor->font());
        plain.setPlainText(bench::longNote(lines));
        plain.show();
        placeCaretMidway(plain);
        const bench::Figures reference = typedWithFrames(plain);
        print("workbench", lines, workbench);
        std::printf("  %6d lines: the recovery copy was written %d times while typing\n", lines, copiesWhileTyping);
        if (!typed.metWrite.empty()) {
            std::printf("  %6d lines: %zu keystrokes met a recovery write (aim at 20,000 lines: each under 8 ms)\n",
                        lines, typed.metWrite.size());
            print("met a recovery write", lines, bench::summary(typed.metWrite));
        }
        print("plain QPlainTextEdit", lines, reference);
        std::printf("  %6d lines: the workbench's median is %.2f× the plain editor's (aim at 20,000 lines: 2× or "
                    "less; 99th percentile under 8 ms)\n",
                    lines, workbench.median / reference.median);
    }
    keychain.remove(QString(KeychainAccounts::historyEncryptionKey));
    return 0;
}
