// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/FidelityGuards.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantrel::guards {

namespace {

// Supplies the fixed safety rules that are added to a system prompt, and the text handling around
// passage edits. The rule wording doubles as data: appendGuards looks for two phrases from it to
// decide what a prompt still lacks, and the passage-edit variant is made by cutting one bullet out
// of the finished fidelity text between two marker strings. Both plain sections share that bullet,
// so a change to it reaches both. Each section is built on first use and then returned by
// reference.
const QString doseRuleTrigger = QStringLiteral("Never 'correct' a dictated dose");
// Both trigger phrases are matched exactly, including case, so each must stay within a single line
// of the rule text. A line break inside the phrase would put a newline and two spaces into it, and
// contains() would no longer find it.
const QString medicationRuleTrigger =
    QStringLiteral("never write a medication name inferred from the clinical context");

// The opening words of the first line and the closing words of the last line are the markers by
// which fidelityGuardForPassageEdit finds this bullet. Reword them there as well, or the passage
// variant falls back to the unedited section.
const QStringList& medicationBullet() {
    static const QStringList lines{
        QStringLiteral("- Speech recognition sometimes garbles a medication name into a non-word or an"),
        QStringLiteral("  unrelated word. If you are not certain which medication was meant \u2014 from the"),
        QStringLiteral("  dictation itself or from a correction listed earlier in these instructions \u2014 keep"),
        QStringLiteral("  the dictated wording and append [unclear] after it. Never delete the garbled"),
        QStringLiteral("  words, and never write a medication name inferred from the clinical context:"),
        QStringLiteral("  a fluently written wrong drug is more dangerous than an obvious garble."),
    };
    return lines;
}

} // namespace

const QString& fidelityGuard() {
    static const QString text = [] {
        // The empty first entry makes the joined text start with a newline. With the newline that
        // appendGuards puts in front, the heading gets a blank line above it.
        QStringList lines{
            QString(),
            QStringLiteral("# Fidelity (highest priority \u2014 overrides any conflicting instruction above)"),
            QStringLiteral("- Preserve the VALUE of every number, dose, unit, route and date exactly as dictated."),
            QStringLiteral("  Never change a magnitude and never substitute a different value."),
            QStringLiteral("- Never 'correct' a dictated dose to the guideline or standard dose you would expect."),
            QStringLiteral("  A dictated value is a clinical fact, not a typo. Never annotate a value as a typo,"),
            QStringLiteral("  and never replace it with what you think it should have been."),
        };
        lines += medicationBullet();
        lines += QStringList{
            QStringLiteral("- Never state a result, date, or finding that was not dictated. If something was"),
            QStringLiteral("  described as pending, or was not mentioned, say so rather than inferring it."),
            QStringLiteral("- Never calculate or infer a calendar year from a relative time reference such as"),
            QStringLiteral("  \"eighteen months ago\". Only write a year that was spoken as a year."),
            QStringLiteral("- NOTATION is not fidelity. Rewriting a spoken number into digits and abbreviated"),
            QStringLiteral("  units (\"three hundred and twenty five picograms per mil\" -> \"325 pg/mL\") changes"),
            QStringLiteral("  the form, not the value, so it is allowed \u2014 and required where the prompt above"),
            QStringLiteral("  asks for it. Follow the prompt on notation; these rules govern the value only."),
        };
        return lines.join(QLatin1Char('\n'));
    }();
    return text;
}

const QString& medicationNamesGuard() {
    static const QString text = [] {
        QStringList lines{
            QString(),
            QStringLiteral("# Medication names (highest priority \u2014 overrides any conflicting instruction above)"),
        };
        lines += medicationBullet();
        return lines.join(QLatin1Char('\n'));
    }();
    return text;
}

const QString& fidelityGuardForPassageEdit() {
    static const QString text = [] {
        const QString& guard = fidelityGuard();
        const QString startMarker = QStringLiteral("- Speech recognition sometimes garbles");
        const QString endMarker = QStringLiteral("an obvious garble.");
        const qsizetype start = guard.indexOf(startMarker);
        // The end marker is searched for from the start marker onwards, so an earlier match cannot
        // produce a negative length. If either marker is absent, end is -1 and the plain fidelity
        // section is returned.
        const qsizetype end = start < 0 ? -1 : guard.indexOf(endMarker, start);
        if (end < 0)
            return guard;
        // The short seventh line keeps the medication trigger phrase whole on the line after it,
        // so a prompt that carries this variant still passes both checks in appendGuards.
        const QString passageBullet =
            QStringList{
                QStringLiteral("- Medication names: the passage may contain a medication name garbled by speech"),
                QStringLiteral("  recognition, often followed by [unclear]. The garble is every word speech"),
                QStringLiteral("  recognition wrote in place of the drug name, usually the word or words just"),
                QStringLiteral("  before [unclear] that do not make sense there (\"the oversight [unclear]\")."),
                QStringLiteral("  If the clinician's <instruction> names the medication, replace the whole garble"),
                QStringLiteral("  and its [unclear] marker with that name, keeping no garbled word. Otherwise keep"),
                QStringLiteral("  the garbled wording exactly as written, and"),
                QStringLiteral("  never write a medication name inferred from the clinical context: a fluently"),
                QStringLiteral("  written wrong drug is more dangerous than an obvious garble."),
            }
                .join(QLatin1Char('\n'));
        QString result = guard;
        // The length includes the end marker itself: with start 100, end 500 and a marker of 18
        // characters, 418 characters are replaced.
        result.replace(start, end + endMarker.size() - start, passageBullet);
        return result;
    }();
    return text;
}

// Repeating the call on a library prompt changes nothing, because the fidelity section contains
// both trigger phrases. For an outside prompt the search is skipped, so each call appends the
// section again.
QString appendGuards(const QString& prompt, PromptOrigin origin) {
    if (origin == PromptOrigin::outside || !prompt.contains(doseRuleTrigger))
        return prompt + QLatin1Char('\n') + fidelityGuard();
    if (!prompt.contains(medicationRuleTrigger))
        return prompt + QLatin1Char('\n') + medicationNamesGuard();
    return prompt;
}

QString instructionPassageMessage(const QString& instruction, const QString& passage,
                                  const std::optional<QString>& focus) {
    QString message = QStringLiteral("<instruction>\n") + instruction + QStringLiteral("\n</instruction>") +
                      QStringLiteral("\n\n<passage>\n") + passage + QStringLiteral("\n</passage>");
    // A focus equal to the whole passage would only repeat it, so it is left out just like an
    // absent or empty one.
    if (focus && !focus->isEmpty() && *focus != passage)
        message += QStringLiteral("\n\n<focus>\n") + *focus + QStringLiteral("\n</focus>");
    return message;
}

// For "Sure: <passage> 5 mg </passage>" start is 6 and end is 21, so the 6 characters from
// position 15 are taken and trimmed to "5 mg". An opening tag without a closing one returns the
// whole reply, tag included.
QString extractPassage(const QString& reply) {
    const QString open = QStringLiteral("<passage>");
    const qsizetype start = reply.indexOf(open);
    if (start >= 0) {
        const qsizetype end = reply.indexOf(QStringLiteral("</passage>"), start + open.size());
        if (end >= 0)
            return reply.mid(start + open.size(), end - start - open.size()).trimmed();
    }
    return reply.trimmed();
}

QString replaceEmDashes(const QString& text) {
    if (!text.contains(QChar(0x2014)))
        return text;
    static const QRegularExpression dash(QStringLiteral("[^\\S\\n]*\u2014[^\\S\\n]*"));
    QString result = text;
    result.replace(dash, QStringLiteral(" - "));
    return result;
}

} // namespace vantrel::guards
