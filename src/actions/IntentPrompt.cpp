// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/IntentPrompt.h"

#include "core/Graphemes.h"

#include <QStringList>

namespace vantrel {

namespace {

// Assembles the intent detection prompt from fixed sections and from texts carried by the actions
// passed in. The fixed parts define the reply format and the statuses, while kindSection() and
// targetLine() fill in fields 2 and 4. Field numbers are written into the sections, so the order
// in systemPrompt() must match them. The format asked for here is the one IntentDetector::parse()
// reads.
const QString header = QStringLiteral(
    "You read a clinician's dictation and extract the actions they plan to take.\n"
    "\n"
    "Return ONLY a JSON object, no prose and no code fence:\n"
    "{\"intents\": [{\"evidence\": \"...\", \"kind\": \"...\", \"status\": \"...\", \"target\": \"...\"}]}\n"
    "\n"
    "Fields, in this order:\n"
    "\n"
    "1. \"evidence\" — the words from the input that state this action, copied EXACTLY. If you cannot quote it "
    "verbatim, omit the intent entirely.");

// These names must agree with those intentStatusNamed() accepts, because parse() drops an intent
// whose status it does not recognise.
const QString statusSection = QStringLiteral(
    "3. \"status\" — the critical field. Exactly one of:\n"
    "   - \"willDo\": the speaker is committing to do this. \"I'll refer her to endocrinology.\"\n"
    "   - \"alreadyDone\": it has already happened. \"I referred her last year.\"\n"
    "   - \"conditional\": contingent on something that has not happened. \"If her eGFR drops below 30, I'll refer "
    "her.\"\n"
    "   - \"declined\": considered and rejected. \"I thought about referring, but she's stable.\"\n"
    "   - \"someoneElse\": another person is the agent — the GP, the registrar, the patient's previous doctor. \"The "
    "GP had already referred him.\" Also covers the patient having been referred TO the speaker.\n"
    "   - \"justMentioned\": stated as background, not as a plan. \"She's under endocrinology for her thyroid.\"");

// The empty list gives the model a valid way to report no actions; parse() returns it as an empty
// result, not an error.
const QString closing = QStringLiteral(
    "Return every action you find, whatever its status — the inert ones matter as much as the live ones. Return "
    "{\"intents\": []} if there are none.");

QString kindSection(const QList<ActionDefinition>& actions) {
    QStringList lines{QStringLiteral("2. \"kind\" — one of:")};
    QStringList disambiguations;
    for (const ActionDefinition& action : actions) {
        // Both values go in through one arg() call, so a "%1" or "%2" inside a user-edited
        // description is left as text.
        lines.append(QStringLiteral("   - \"%1\": %2").arg(action.id, action.detectionDescription));
        // Collected apart so that these rules come after the full list of kinds they compare.
        if (action.disambiguation)
            disambiguations.append(QStringLiteral("   ") + *action.disambiguation);
    }
    // Listed even when there are no actions, so the model has a kind for whatever fits none of
    // them.
    lines.append(QStringLiteral("   - \"other\": anything else, including instructions aimed at the scribe (\"put that "
                                "under past history\")."));
    if (!disambiguations.isEmpty()) {
        // The empty entry becomes a blank line once the lines are joined.
        lines.append(QString());
        lines.append(disambiguations);
    }
    return lines.join(QLatin1Char('\n'));
}

QString targetLine(const QList<ActionDefinition>& actions) {
    QStringList descriptions;
    for (const ActionDefinition& action : actions) {
        if (action.targetDescription)
            descriptions.append(*action.targetDescription);
    }
    const QString start = QStringLiteral("4. \"target\" — ");
    // Without any target text the line reads: 4. "target" — omit. The field numbering stays
    // complete.
    if (descriptions.isEmpty())
        return start + QStringLiteral("omit.");
    return start + descriptions.join(QLatin1Char(' '));
}

} // namespace

QString IntentPrompt::systemPrompt(const QList<ActionDefinition>& actions) {
    return QStringList{header, kindSection(actions), statusSection, targetLine(actions), closing}.join(
        QStringLiteral("\n\n"));
}

Error IntentPrompt::unparseable(const QString& reply) {
    // Cut by graphemes, so the quoted text does not end inside a combined character.
    return Error::failure(QStringLiteral("Intent detection returned malformed JSON: ") + graphemes::prefix(reply, 200));
}

} // namespace vantrel
