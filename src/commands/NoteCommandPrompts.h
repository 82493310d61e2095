// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

/// The fixed prompts and messages of note commands. Pure functions; callable from any thread.
class NoteCommandPrompts {
public:
    /// The system prompt of a whole-note command, before the fidelity guards.
    static const QString& noteCommandPrompt();
    /// The system prompt of a line edit, before the passage-edit guard; ends in a newline.
    static const QString& passageEditPrompt();

    /**
     * The user message of a whole-note command: the instruction and the document, the dictation only when it
     * differs from the document, and the reference snippets when there are any. `note` is already trimmed.
     */
    static QString wholeNoteMessage(const QString& instruction, const QString& note, const QString& transcript,
                                    const QStringList& snippets);

    /// "› " and the instruction on one line, cut to 28 characters with "…".
    static QString versionTitle(const QString& instruction);
};

} // namespace vantrel
