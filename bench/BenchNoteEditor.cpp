// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the bare note editor on a long note: keystroke to repaint, and the line-number ruler's repaint.
// Target: under 16 ms per keystroke (one frame at 60 Hz).
#include "Typing.h"
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/NativeTextEditor.h"

#include <QApplication>

#include <cstdio>

using namespace vantrel;
using bench::Figures;

namespace {

constexpr int lineCount = 20000;
constexpr int keystrokes = 200;

void print(const char* what, const char* where, Figures figures) {
    std::printf("%-34s %-10s median %7.3f ms  worst %7.3f ms\n", what, where, figures.median, figures.worst);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    NativeTextEditor editor;
    editor.resize(900, 700);
    editor.setShowsLineNumbers(true);
    editor.show();
    QApplication::processEvents();

    QElapsedTimer load;
    load.start();
    editor.setText(bench::longNote(lineCount));
    editor.viewport()->repaint();
    std::printf("%d-line note: set and laid out in %.1f ms\n", lineCount, bench::millisecondsSince(load));

    for (const auto& [where, position] : {std::pair{"top", 0.0}, std::pair{"middle", 0.5}, std::pair{"end", 1.0}}) {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(int(position * (editor.document()->characterCount() - 1)));
        editor.setTextCursor(cursor);
        editor.ensureCursorVisible();
        QApplication::processEvents();
        print("keystroke to repaint", where, bench::typing(editor, keystrokes, [&] {
                  editor.viewport()->repaint();
                  editor.lineNumberRuler()->repaint();
              }));
        print("line-number ruler repaint", where,
              bench::timed(keystrokes, [&] { editor.lineNumberRuler()->repaint(); }));
    }
    return 0;
}
