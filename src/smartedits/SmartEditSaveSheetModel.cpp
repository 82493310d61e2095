// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditSaveSheetModel.h"

#include "smartedits/RuleEngine.h"

#include <QUuid>

#include <algorithm>

namespace vantrel {

using SmartEditSuggestion::RuleOption;

// Turns a captured passage and the choices made in the sheet into a smart edit.
// applyDraftDefaults() fills the public fields from the draft, and the controls then change them
// directly or through selectOption(). Nearly everything else goes through effectiveRule(), which
// combines tier, chosen option and typed wording: the match count, the feedback, the apply-now
// flag and the edit that is built all use it, so what the sheet reports is what would be saved.
SmartEditSaveSheetModel::SmartEditSaveSheetModel(SmartEditSuggestion::Draft draft) : m_draft(std::move(draft)) {}

void SmartEditSaveSheetModel::applyDraftDefaults() {
    tier = m_draft.suggestedTier;
    directiveText = m_draft.suggestedDirective;
    ruleIndex = 0;
    if (m_draft.isClinicianWording) {
        // Words the clinician wrote: one Return must not take them out of the note. Only a rewrite may be
        // chosen ready (it waits for the new wording), and nothing runs on this note unless they tick it.
        const auto rewrite = std::find_if(m_draft.ruleOptions.cbegin(), m_draft.ruleOptions.cend(),
                                          [](const RuleOption& option) { return option.needsReplacementText; });
        // Index -1 means no option is chosen: selectedOption() gives null and effectiveRule()
        // gives no rule until the user picks one. If the rewrite is the third option, the index
        // becomes 2.
        ruleIndex = rewrite == m_draft.ruleOptions.cend() ? -1 : int(rewrite - m_draft.ruleOptions.cbegin());
        applyNow = false;
    }
    if (!m_draft.ruleOptions.isEmpty()) {
        // With nothing chosen the name still comes from the first option. Since it is one of the
        // suggested names, selectOption() will replace it once an option is picked.
        const RuleOption* chosen = selectedOption();
        name = (chosen ? *chosen : m_draft.ruleOptions.first()).suggestedName;
        return;
    }
    QString selection = m_draft.selection;
    // Line breaks become spaces before the cut, so a passage spanning several lines still gives a
    // one-line name.
    selection.replace(u'\n', u' ');
    name = QStringLiteral("Avoid “") + SmartEditSuggestion::cut(40, selection) + QStringLiteral("”");
}

void SmartEditSaveSheetModel::selectOption(int index) {
    ruleIndex = index;
    // The name is compared with the suggestions of all options, not just the previous one, and
    // this must happen before it is overwritten. A typed name that equals a suggestion therefore
    // counts as suggested and is replaced.
    const bool nameIsSuggested =
        name.isEmpty() || std::any_of(m_draft.ruleOptions.cbegin(), m_draft.ruleOptions.cend(),
                                      [&](const RuleOption& option) { return option.suggestedName == name; });
    if (const RuleOption* option = selectedOption(); option && nameIsSuggested)
        name = option->suggestedName;
}

// The pointer refers into this model's draft, so it must not outlive the model or be kept across
// an assignment to it.
const RuleOption* SmartEditSaveSheetModel::selectedOption() const {
    if (ruleIndex < 0 || ruleIndex >= m_draft.ruleOptions.size())
        return nullptr;
    return &m_draft.ruleOptions.at(ruleIndex);
}

std::optional<DeterministicRule> SmartEditSaveSheetModel::effectiveRule() const {
    const RuleOption* option = selectedOption();
    // An edit that only asks the model carries no rule, even while an option is still selected.
    if (tier == SmartEditTier::directive || !option)
        return std::nullopt;
    if (!option->needsReplacementText)
        return option->rule;
    // Trimming is only for the blank test. The wording goes into the rule as typed, so leading and
    // trailing spaces end up in the note.
    if (replacementText.trimmed().isEmpty() || !option->replacementMatcher)
        return std::nullopt;
    return DeterministicRule{*option->replacementMatcher, smartedit::ReplaceAction{replacementText}, std::nullopt};
}

// Runs the rule on the draft's note and discards the rewritten text, keeping just the number of
// changes. The pattern is built anew on each call.
int SmartEditSaveSheetModel::matchCount() const {
    const std::optional<DeterministicRule> rule = effectiveRule();
    return rule ? int(RuleEngine::applyRule(*rule, m_draft.noteText).changes.size()) : 0;
}

std::optional<SmartEditSaveSheetModel::Feedback> SmartEditSaveSheetModel::feedback() const {
    const std::optional<DeterministicRule> rule = effectiveRule();
    const RuleOption* option = selectedOption();
    // Must come before the plain no-rule case, which would otherwise return nothing and leave the
    // missing wording unexplained.
    if (option && option->needsReplacementText && !rule)
        return Feedback{QStringLiteral("pencil"), QStringLiteral("Type the new wording to finish this SmartEdit."),
                        Feedback::Tone::secondary};
    if (!rule)
        return std::nullopt;
    const int matches = matchCount();
    // Zero also covers rules the engine declines to carry out, such as one that would empty the
    // note.
    if (matches == 0)
        return Feedback{QStringLiteral("exclamationmark.triangle.fill"),
                        QStringLiteral("Doesn't match anything in this note — check the wording."),
                        Feedback::Tone::warning};
    // A rule that puts new wording in says so: "remove" would tell the clinician their text goes.
    const bool rewrites = std::holds_alternative<smartedit::ReplaceAction>(rule->action);
    // One match of a replacing rule reads "Would rewrite 1 place in this note."; three matches of
    // a removing rule read "Would remove 3 places in this note."
    return Feedback{QStringLiteral("checkmark.circle.fill"),
                    QStringLiteral("Would %1 %2 place%3 in this note.")
                        .arg(rewrites ? QStringLiteral("rewrite") : QStringLiteral("remove"))
                        .arg(matches)
                        .arg(matches == 1 ? QString() : QStringLiteral("s")),
                    Feedback::Tone::accent};
}

// The two tiers that use a rule make sense only when the draft offers an option to build it from.
QList<SmartEditTier> SmartEditSaveSheetModel::offeredTiers() const {
    if (m_draft.ruleOptions.isEmpty())
        return {SmartEditTier::directive};
    return {std::begin(allSmartEditTiers), std::end(allSmartEditTiers)};
}

QString SmartEditSaveSheetModel::segmentTitle(SmartEditTier tier) {
    switch (tier) {
    case SmartEditTier::directive:
        return QStringLiteral("Ask the model");
    case SmartEditTier::deterministic:
        return QStringLiteral("Always apply");
    case SmartEditTier::both:
        return QStringLiteral("Both");
    }
    Q_UNREACHABLE();
    return {};
}

QString SmartEditSaveSheetModel::explanation(SmartEditTier tier) {
    switch (tier) {
    case SmartEditTier::directive:
        return QStringLiteral("Adds an instruction to the prompt. Flexible, but the model decides.");
    case SmartEditTier::deterministic:
        return QStringLiteral("Rewrites the finished note. Guaranteed, instant, and shown in the receipt.");
    case SmartEditTier::both:
        return QStringLiteral("Asks the model to avoid it, and fixes the note if it does it anyway.");
    }
    Q_UNREACHABLE();
    return {};
}

bool SmartEditSaveSheetModel::showsRuleOptions() const { return tier != SmartEditTier::directive; }

bool SmartEditSaveSheetModel::showsInstruction() const { return tier != SmartEditTier::deterministic; }

bool SmartEditSaveSheetModel::showsOnDeviceWarning() const { return showsInstruction() && m_draft.isLocalBackend; }

QString SmartEditSaveSheetModel::shownSelection() const { return SmartEditSuggestion::cut(400, m_draft.selection); }

QString SmartEditSaveSheetModel::scopeExplanation() const {
    if (isGlobal)
        return QStringLiteral("Runs on every note, whichever prompt you use.");
    return QStringLiteral("Runs only on notes made with “") + m_draft.promptTitle + QStringLiteral("”.");
}

// Each call makes new ids for the edit and its example, so two results from the same choices are
// not equal. Validity is not checked here; canSave() builds a throwaway edit with a null date to
// test it.
SmartEdit SmartEditSaveSheetModel::buildSmartEdit(const QDateTime& now) const {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = name.trimmed();
    edit.scope = isGlobal ? SmartEditScope::global() : SmartEditScope::prompt(m_draft.promptId);
    edit.tier = tier;
    if (tier != SmartEditTier::deterministic)
        edit.directiveText = directiveText;
    // Can be empty even for a tier that uses rules, when no option is chosen or the new wording is
    // still blank.
    edit.rule = effectiveRule();
    edit.examples = {{QUuid::createUuid(), m_draft.selection, QString(), now}};
    edit.isEnabled = true;
    edit.createdAt = edit.updatedAt = now;
    return edit;
}

SmartEditSaveSheetModel::Submission SmartEditSaveSheetModel::submission(const QDateTime& now) const {
    SmartEdit edit = buildSmartEdit(now);
    // Read before the edit is moved into the result, after which its contents can no longer be
    // relied on. A ticked apply-now is dropped when there is no rule to run.
    const bool withRule = edit.rule.has_value();
    return {std::move(edit), applyNow && withRule};
}

} // namespace vantrel
