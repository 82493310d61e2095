// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the bare note editor on a long note: keystroke to repaint with line numbers shown, beside the same
// keystroke in an editor with them hidden (the reference: what the ruler adds should not grow with the note),
// and the line-number ruler's own repaint. Target: under 16 ms per keystroke (one frame at 60 Hz).
#include "Typing.h"
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/NativeTextEditor.h"

#include <QApplication>

#include <cstdio>
#include <string>

using namespace vantrel;
using bench::Figures;

namespace {

constexpr int lineCount = 20000;
constexpr int keystrokes = 200;

/// Shows `editor` with the long note; returns the milliseconds to set and lay out the note.
double load(NativeTextEditor& editor, bool showsLineNumbers) {
    editor.resize(900, 700);
    editor.setShowsLineNumbers(showsLineNumbers);
    editor.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    editor.setText(bench::longNote(lineCount));
    editor.viewport()->repaint();
    return bench::millisecondsSince(timer);
}

std::string describe(const Figures& figures) {
    char text[64];
    std::snprintf(text, sizeof text, "median %7.3f ms worst %7.3f ms", figures.median, figures.worst);
    return text;
}

void placeCaret(NativeTextEditor& editor, double fraction) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(int(fraction * (editor.document()->characterCount() - 1)));
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    NativeTextEditor numbered;
    NativeTextEditor plain;
    const double numberedLoad = load(numbered, true);
    const double plainLoad = load(plain, false);
    std::printf("%d-line note: set and laid out in %.1f ms with line numbers, %.1f ms without (reference)\n", lineCount,
                numberedLoad, plainLoad);

    for (const auto& [where, fraction] : {std::pair{"top", 0.0}, std::pair{"middle", 0.5}, std::pair{"end", 1.0}}) {
        placeCaret(numbered, fraction);
        placeCaret(plain, fraction);
        const Figures withNumbers = bench::typing(numbered, keystrokes, [&] {
            numbered.viewport()->repaint();
            numbered.lineNumberRuler()->repaint();
        });
        const Figures withoutNumbers = bench::typing(plain, keystrokes, [&] { plain.viewport()->repaint(); });
        std::printf("keystroke to repaint       %-6s with line numbers %s | without (reference) %s\n", where,
                    describe(withNumbers).c_str(), describe(withoutNumbers).c_str());
        const Figures ruler = bench::timed(keystrokes, [&] { numbered.lineNumberRuler()->repaint(); });
        std::printf("line-number ruler repaint  %-6s %s\n", where, describe(ruler).c_str());
    }
    return 0;
}
