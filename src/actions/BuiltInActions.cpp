// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/BuiltInActions.h"

#include "records/EnhanceBackEnd.h"

namespace vantrel {

namespace {

// Builds the built-in action list once and hands out a shared reference to it. The texts set here
// are fed to the model: IntentPrompt puts the detection, disambiguation and target texts into its
// system prompt, and ActionStore copies the list into a new or reset library and compares ids to
// find actions not yet offered.
QList<ActionDefinition> makeBuiltInActions() {
    ActionDefinition referral;
    // The id is stored in settings, is the model's "kind" value, and is the starting selection in
    // ActionTemplateDrafts, so changing it breaks the match with saved libraries.
    referral.id = QStringLiteral("referral");
    referral.label = QStringLiteral("Referral letter");
    referral.icon = QStringLiteral("doc.text");
    referral.type = ActionType::document;
    // Becomes the text after the id in the prompt's list of kinds, as in: - "referral": ANY action
    // that brings another clinician...
    referral.detectionDescription = QStringLiteral(
        "ANY action that brings another clinician, specialty, team, or service into the patient's care. This "
        "includes writing to them, sending the patient to them, organising a review or an opinion with them, or "
        "asking them to look at the patient — however it is phrased, and whether or not the word \"refer\" is used.");
    // Quotes the ids of two actions literally, so it must change along with them.
    referral.disambiguation =
        QStringLiteral("If an action involves another clinical team, it is a \"referral\", not a \"followUp\".");
    // Starts in lower case because it continues the prompt line that opens with 4. "target" —. A
    // bare specialty also lets IntentDetector::parse merge repeated mentions, which it does by
    // comparing targets.
    referral.targetDescription =
        QStringLiteral("for a referral only, the specialty or service (\"Endocrinology\"). Omit "
                       "otherwise. Do not state why the referral is being made.");
    // Asks for the body only, because assembleLetter adds the date, addressee, sign-off and
    // signature around it.
    referral.generationPrompt = QStringLiteral(
        "You are writing a referral letter on behalf of the clinician whose dictation and consultation note appear "
        "below.\n"
        "\n"
        "Write the letter body only. Address it \"Dear Doctor\" — do NOT invent a recipient's name, practice, or "
        "address. Only use a specific name if the clinician actually named one in the dictation.\n"
        "\n"
        "Draw the clinical content from the note and the dictation. Cover, where the source supports it: the reason "
        "for referral, the relevant history, current medications, recent investigations and their results, and what "
        "you are asking the receiving specialist to do.\n"
        "\n"
        "Rules:\n"
        "- Use ONLY facts present in the source. If something a referral letter would normally contain is not in the "
        "source, leave it out. Never infer, estimate, or fill a gap with a plausible value.\n"
        "- Do not invent patient names, dates, identifiers, doses, or results.\n"
        "- Keep it concise and professional — the tone of a specialist writing to a colleague.\n"
        "- Output the letter text only. No preamble, no commentary, no markdown fence.");
    // Taken from the back end's own entry, so the model id is not repeated here; it is read when
    // the list is first built.
    referral.generationModelId = enhanceBackEnd(EnhanceProviderID::bedrock).defaultModelId;
    referral.tabTitlePrefix = QStringLiteral("Referral");

    // Has no target description, so it adds nothing to the prompt's target line.
    ActionDefinition followUp;
    followUp.id = QStringLiteral("followUp");
    followUp.label = QStringLiteral("Follow-ups");
    followUp.icon = QStringLiteral("checklist");
    followUp.type = ActionType::checklist;
    followUp.detectionDescription = QStringLiteral(
        "a task the speaker will do themselves that does NOT involve another team — chase a result, review the "
        "patient in clinic, book or order an investigation, call the patient.");
    followUp.tabTitlePrefix = QStringLiteral("Follow-ups");

    ActionDefinition literatureReview;
    literatureReview.id = QStringLiteral("literatureReview");
    literatureReview.label = QStringLiteral("Literature review");
    literatureReview.icon = QStringLiteral("books.vertical");
    literatureReview.type = ActionType::search;
    literatureReview.detectionDescription = QStringLiteral(
        "a request to consult the published research — looking up evidence, studies, trials, or guidelines to "
        "answer a clinical question, however it is phrased (\"do a literature review on…\", \"look up the evidence "
        "for…\", \"is there any research on…\", \"check whether studies support…\").");
    literatureReview.disambiguation =
        QStringLiteral("Looking up research or evidence is a \"literatureReview\", not a \"followUp\".");
    // Follows the referral's target text on the same prompt line, hence the capital letter and the
    // explicit "only". The question is meant for searching, so it excludes identifying details.
    literatureReview.targetDescription = QStringLiteral(
        "For a literatureReview only, the research question, rephrased as one self-contained searchable question "
        "naming the drugs, conditions, and outcomes in question — never the patient's name, age, or any identifying "
        "detail.");
    literatureReview.tabTitlePrefix = QStringLiteral("Evidence");

    // This order carries through to a fresh library and to the prompt.
    return {referral, followUp, literatureReview};
}

} // namespace

const QList<ActionDefinition>& builtInActions() {
    // Built on the first call, with initialisation that C++ makes thread-safe; the returned
    // reference stays valid until the program's static objects are destroyed.
    static const QList<ActionDefinition> actions = makeBuiltInActions();
    return actions;
}

} // namespace vantrel
