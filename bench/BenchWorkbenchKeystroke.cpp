// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for one keystroke in the whole workbench (the session, the status line, the diagnostics and every
// other view that follows the note), on notes of 700, 2,000 and 20,000 lines: key press to the editor's
// repaint, with the queued updates it causes. Goal: under 16 ms (one frame at 60 Hz) at 20,000 lines. Beside it,
// the same keystroke in a plain QPlainTextEdit holding the same note, the least a keystroke can cost: at 20,000
// lines the median should stay within twice that, the 99th percentile under 8 ms. The session's recovery copy is
// kept as the application keeps it, written every 100 ms of typing here rather than every 2 s, so that writes land
// among the keystrokes measured; the keystrokes whose frame took a write have a row of their own, which should
// stay under 8 ms at 20,000 lines. So should a keystroke a few lines away typed the moment a write was handed to
// the writer's thread, which still shares the note's text then; beside it, the same keystroke once that write is
// on disk and nothing shares the text.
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
#include <cstdlib>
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

/// Moves the caret `lines` up (or down, when negative) and to the line's end: a place still on the screen, away
/// from the changes just made.
void moveCaret(QPlainTextEdit& editor, int lines) {
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(lines > 0 ? QTextCursor::Up : QTextCursor::Down, QTextCursor::MoveAnchor, std::abs(lines));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
}

constexpr int writesTaken = 24;

/// A keystroke, then, once `ready` says so, one a few lines away: the timed one, which begins a change elsewhere
/// in the note. `ready` waits for the recovery write that took the first keystroke.
std::vector<double> typedElsewhereAfterWrite(QPlainTextEdit& editor, const std::function<bool()>& ready) {
    const bench::PaintCount paints(*editor.viewport());
    const std::function<void()> frame = nextFrame(editor, paints);
    std::vector<double> elsewhere;
    for (int i = 0; i < writesTaken; ++i) {
        bench::keystroke(editor, frame);
        while (!ready())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        moveCaret(editor, i % 2 ? -5 : 5);
        elsewhere.push_back(bench::keystroke(editor, frame));
    }
    return elsewhere;
}

void print(const char* what, int lines, const bench::Figures& figures) {
    std::printf("  %-24s %6d lines: median %7.3f ms, 90th %7.3f ms, 99th %7.3f ms, worst %7.3f ms\n", what, lines,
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
        // The moment the write was handed to the writer's thread, and once it is on disk.
        const std::vector<double> elsewhereTaken =
            typedElsewhereAfterWrite(*editor, [&] { return !recovery.isWritePending(); });
        const std::vector<double> elsewhereWritten = typedElsewhereAfterWrite(*editor, [&] {
            if (recovery.isWritePending())
                return false;
            copy.finishWriting();
            return true;
        });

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
        std::printf("  %6d lines: %d keystrokes 5 lines away from the one a write took, as it was taken (aim at "
                    "20,000 lines: each under 8 ms) and once it was on disk\n",
                    lines, writesTaken);
        print("elsewhere as write taken", lines, bench::summary(elsewhereTaken));
        print("elsewhere, write on disk", lines, bench::summary(elsewhereWritten));
        print("plain QPlainTextEdit", lines, reference);
        std::printf("  %6d lines: the workbench's median is %.2f× the plain editor's (aim at 20,000 lines: 2× or "
                    "less; 99th percentile under 8 ms)\n",
                    lines, workbench.median / reference.median);
    }
    keychain.remove(QString(KeychainAccounts::historyEncryptionKey));
    return 0;
}
