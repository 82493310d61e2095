// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for one dictated segment reaching the workbench's note, from the session's change to the editor's repaint
// with the queued updates it causes, on notes of 2,000 and 20,000 lines with the caret in the middle. Two rows each:
// the segment inserted at the caret as a confirmed final is (the editor takes it as one edit), and the same segment
// as a replacement of the whole transcript (the editor takes the whole note again, as every segment once did).
#include "PaintCount.h"
#include "Typing.h"
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionStore.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <utility>

using namespace vantrel;

namespace {

constexpr int segments = 40;
const QString segment = QStringLiteral("Blood pressure one hundred and forty over ninety.");

/// The transcript with `segment` at its cursor, given to the session whole.
void replaceWhole(SessionStore& session) {
    QString text = session.transcriptText();
    const int cursor = session.transcriptCursor();
    const QString insertion = QLatin1Char(' ') + segment + QLatin1Char(' ');
    text.insert(cursor, insertion);
    session.setTranscript(text, cursor + int(insertion.size()));
}

void insertAtCursor(SessionStore& session) { session.insertAtCursor(segment); }

/// One way a segment reaches the session. (A struct, not a pair taken apart: clang 14 lets no lambda capture a
/// structured binding.)
struct Dictation {
    const char* how;
    void (*dictate)(SessionStore&);
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));

    std::printf("Dictated segment into the workbench's note, insertion to repaint with its queued updates\n");
    for (const int lines : {2000, 20000}) {
        for (const Dictation& dictation :
             {Dictation{"as one edit", &insertAtCursor}, Dictation{"as the whole note", &replaceWhole}}) {
            SessionStore session(settings);
            WorkspaceView view(session, settings, {});
            view.resize(1200, 800);
            view.show();
            const QString note = bench::longNote(lines);
            session.setTranscript(note, int(note.size() / 2));
            QApplication::processEvents();
            NativeTextEditor* editor = view.notePanel()->transcriptEditor();
            const bench::PaintCount paints(*editor->viewport());
            const bench::Figures figures = bench::timed(segments, [&] {
                const int paintsBefore = paints.count();
                dictation.dictate(session);
                QApplication::processEvents();
                if (paints.count() == paintsBefore)
                    editor->viewport()->repaint();
            });
            std::printf("  %6d lines, %-17s median %8.3f ms, 90th %8.3f ms, worst %8.3f ms per segment\n", lines,
                        dictation.how, figures.median, figures.ninetieth, figures.worst);
        }
    }
    return 0;
}
