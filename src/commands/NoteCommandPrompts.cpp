// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/NoteCommandPrompts.h"

#include "core/Graphemes.h"
#include "core/Trim.h"

namespace vantrel {

const QString& NoteCommandPrompts::noteCommandPrompt() {
    static const QString prompt = QString::fromUtf16(
        u"You edit an existing clinical document on behalf of the clinician who wrote it. You do not converse or "
        u"explain \u2014 you return the whole edited document.\n"
        u"\n"
        u"You are given, in tagged blocks:\n"
        u"- <instruction>: the clinician's editing instruction. Do exactly what it asks \u2014 nothing more.\n"
        u"- <document>: the current document. This is what you edit and return.\n"
        u"- <dictation>: the dictation as first recognised \u2014 the source of truth for names, numbers, doses and "
        u"dates. Use it only to keep facts faithful; fold no new content from it into the document unless the "
        u"instruction says so.\n"
        u"- <additional>: optional reference material, only when present.\n"
        u"\n"
        u"Rules:\n"
        u"- Return the complete revised document: the full text \u2014 not a diff, summary or fragment.\n"
        u"- Preserve everything the instruction does not mention (wording, clinical content, structure, headings, "
        u"formatting) and make the smallest change that satisfies the instruction.\n"
        u"- Never invent, add or alter clinical facts (medications, doses, values, dates) that the instruction did not "
        u"ask to change.\n"
        u"- Output only the revised document \u2014 no preamble, no explanation of the changes, no commentary, no code "
        u"fences.");
    return prompt;
}

const QString& NoteCommandPrompts::passageEditPrompt() {
    static const QString prompt = QString::fromUtf16(
        u"You edit one passage of an existing clinical document on behalf of the clinician who wrote it. You do not "
        u"converse \u2014 you return the edited passage.\n"
        u"\n"
        u"You are given, in tagged blocks:\n"
        u"- <instruction>: the clinician's editing instruction. Do exactly what it asks \u2014 nothing more.\n"
        u"- <passage>: one or more whole sentences cut from the document. This is all you edit and return.\n"
        u"- <focus>: when present, the exact displayed row of the passage that the clinician pointed at. When the "
        u"instruction could apply in more than one place, apply it within the focus text.\n"
        u"\n"
        u"Corrections: the clinician has reviewed this passage. A wording or medication name they supply in "
        u"<instruction>, or a request to remove an \"[unclear]\" marker that they have resolved, counts as a "
        u"correction listed in these instructions, and it is applied.\n"
        u"\n"
        u"Rules:\n"
        u"- Return the complete revised passage inside <passage></passage> tags and nothing else \u2014 no preamble, "
        u"no explanation, no code fences.\n"
        u"- Preserve everything the instruction does not mention character for character (wording, spelling, "
        u"punctuation, capitalisation, list markers, spacing) and make the smallest change that satisfies the "
        u"instruction.\n"
        u"- Never invent, add or alter clinical facts (medications, doses, values, dates) that the instruction did not "
        u"ask to change.\n"
        u"- When the instruction asks to delete the whole passage, return <passage></passage>.\n");
    return prompt;
}

QString NoteCommandPrompts::wholeNoteMessage(const QString& instruction, const QString& note, const QString& transcript,
                                             const QStringList& snippets) {
    QString message = QStringLiteral("<instruction>\n") + instruction + QStringLiteral("\n</instruction>") +
                      QStringLiteral("\n\n<document>\n") + note + QStringLiteral("\n</document>");
    const QString dictation = transcript.trimmed();
    if (!dictation.isEmpty() && dictation != note)
        message += QStringLiteral("\n\n<dictation>\n") + dictation + QStringLiteral("\n</dictation>");
    if (!snippets.isEmpty())
        message += QStringLiteral("\n\n<additional>\n") + snippets.join(QStringLiteral("\n\n")) +
                   QStringLiteral("\n</additional>");
    return message;
}

QString NoteCommandPrompts::versionTitle(const QString& instruction) {
    constexpr int maxCharacters = 28;
    QString line = instruction;
    line.replace(u'\n', u' ');
    line = trim::spacesAndTabs(line).toString();
    if (graphemes::count(line) > maxCharacters)
        line = trim::spacesAndTabs(graphemes::prefix(line, maxCharacters)).toString() + QChar(0x2026);
    return QStringLiteral("\u203A ") + line;
}

} // namespace vantrel
