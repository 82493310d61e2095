// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for one keystroke in the whole workbench (the session, the status line, the diagnostics and every
// other view that follows the note), on notes of 700, 2,000 and 20,000 lines: key press to the editor's
// repaint, with the queued updates it causes. Goal: under 16 ms (one frame at 60 Hz) at 20,000 lines.
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionStore.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;

namespace {

constexpr int keystrokes = 100;

QString note(int lines) {
    QStringList text;
    text.reserve(lines);
    for (int i = 0; i < lines; ++i)
        text.append(QStringLiteral("Line %1: the patient reports intermittent chest pain, worse on exertion, relieved by rest.")
                        .arg(i + 1));
    return text.join(u'\n');
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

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
        session.setTranscriptText(note(lines));
        QApplication::processEvents();
        NativeTextEditor* editor = view.notePanel()->transcriptEditor();
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(editor->document()->characterCount() / 2);
        editor->setTextCursor(cursor);
        QApplication::processEvents();

        std::vector<double> samples;
        for (int i = 0; i < keystrokes; ++i) {
            QElapsedTimer timer;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(editor, &release);
            QApplication::processEvents();
            editor->viewport()->repaint();
            samples.push_back(msSince(timer));
        }
        std::sort(samples.begin(), samples.end());
        std::printf("  %6d lines: median %7.2f ms, 90th %7.2f ms, worst %7.2f ms\n", lines, samples[samples.size() / 2],
                    samples[samples.size() * 9 / 10], samples.back());
    }
    return 0;
}
