// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the note editor on a long note: keystroke to repaint, and the line-number ruler's repaint.
// Target: under 16 ms per keystroke (one frame at 60 Hz).
#include "editor/ui/LineNumberRulerView.h"
#include "editor/ui/NativeTextEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;

namespace {

constexpr int lineCount = 20000;
constexpr int keystrokes = 200;

QString longNote() {
    QStringList lines;
    lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i)
        lines.append(QStringLiteral("Line %1: the patient reports intermittent chest pain, worse on exertion, relieved by rest.")
                         .arg(i + 1));
    return lines.join(u'\n');
}

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures summary(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

double millisecondsSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

/// Types one character and repaints the editor and its ruler at once, as the next frame would.
Figures typing(NativeTextEditor& editor) {
    std::vector<double> samples;
    for (int i = 0; i < keystrokes; ++i) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &release);
        editor.viewport()->repaint();
        editor.lineNumberRuler()->repaint();
        samples.push_back(millisecondsSince(timer));
    }
    return summary(samples);
}

Figures rulerRepaint(NativeTextEditor& editor) {
    std::vector<double> samples;
    for (int i = 0; i < keystrokes; ++i) {
        QElapsedTimer timer;
        timer.start();
        editor.lineNumberRuler()->repaint();
        samples.push_back(millisecondsSince(timer));
    }
    return summary(samples);
}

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
    editor.setText(longNote());
    editor.viewport()->repaint();
    std::printf("%d-line note: set and laid out in %.1f ms\n", lineCount, millisecondsSince(load));

    for (const auto& [where, position] : {std::pair{"top", 0.0}, std::pair{"middle", 0.5}, std::pair{"end", 1.0}}) {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(int(position * (editor.document()->characterCount() - 1)));
        editor.setTextCursor(cursor);
        editor.ensureCursorVisible();
        QApplication::processEvents();
        print("keystroke to repaint", where, typing(editor));
        print("line-number ruler repaint", where, rulerRepaint(editor));
    }
    return 0;
}
