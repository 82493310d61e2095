// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for one keystroke in the whole workbench (the session, the status line, the diagnostics and every
// other view that follows the note), on notes of 700, 2,000 and 20,000 lines: key press to the editor's
// repaint, with the queued updates it causes. Goal: under 16 ms (one frame at 60 Hz) at 20,000 lines.
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionStore.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkspaceView.h"

#include "PaintCount.h"
#include "Typing.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace vantrel;

namespace {

constexpr int keystrokes = 100;

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));

    std::printf("Keystroke in the workbench, key press to repaint with its queued updates\n");
    for (const int lines : {700, 2000, 20000}) {
        SessionStore session(settings);
        WorkspaceView view(session, settings, {});
        view.resize(1200, 800);
        view.show();
        session.setTranscriptText(bench::longNote(lines));
        QApplication::processEvents();
        NativeTextEditor* editor = view.notePanel()->transcriptEditor();
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(editor->document()->characterCount() / 2);
        editor->setTextCursor(cursor);
        QApplication::processEvents();

        // The frame is the queued updates, the editor's own paint of what changed among them; a keystroke
        // whose updates brought no paint is painted here, so none is counted without one.
        const bench::PaintCount paints(*editor->viewport());
        const bench::Figures figures = bench::typing(*editor, keystrokes, [&] {
            const int paintsBefore = paints.count();
            QApplication::processEvents();
            if (paints.count() == paintsBefore)
                editor->viewport()->repaint();
        });
        std::printf("  %6d lines: median %7.2f ms, 90th %7.2f ms, worst %7.2f ms\n", lines, figures.median,
                    figures.ninetieth, figures.worst);
    }
    return 0;
}
