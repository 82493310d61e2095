// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEdit.h"
#include "smartedits/SmartEditSuggestion.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

/**
 * What the save sheet shows and saves for one capture: the clinician's choices (public fields, bound to the
 * sheet's controls) and everything derived from them. Recomputed on every call, so the match count follows
 * each keystroke. Writes nothing: saving hands back the edit and the apply-now flag.
 */
class SmartEditSaveSheetModel {
public:
    /// The line under the rule options.
    struct Feedback {
        enum class Tone { secondary, warning, accent };
        QString symbol;
        QString text;
        Tone tone = Tone::secondary;

        bool operator==(const Feedback&) const = default;
    };

    struct Submission {
        SmartEdit edit;
        bool applyNow = false; ///< only with a rule
    };

    /// The state starts at the sheet's initial values; applyDraftDefaults() fills it from the draft.
    explicit SmartEditSaveSheetModel(SmartEditSuggestion::Draft draft);

    const SmartEditSuggestion::Draft& draft() const { return m_draft; }

    /// Tier, instruction, first option and its name from the draft; scope, apply-now and wording stay. For a
    /// passage the clinician wrote, no removal is chosen (the rewrite, when offered) and apply-now is off.
    void applyDraftDefaults();
    /// Chooses the option; its suggested name replaces the name unless the clinician typed one of their own.
    void selectOption(int index);

    /// The choice at ruleIndex; none when out of range.
    const SmartEditSuggestion::RuleOption* selectedOption() const;
    /// The rule the saved edit would carry: none for "Ask the model", without an option, or without wording.
    std::optional<DeterministicRule> effectiveRule() const;
    /// How many changes the effective rule makes in the note; 0 without a rule.
    int matchCount() const;
    std::optional<Feedback> feedback() const;

    /// All three when the draft has rule options; only "Ask the model" otherwise.
    QList<SmartEditTier> offeredTiers() const;
    static QString segmentTitle(SmartEditTier tier);
    static QString explanation(SmartEditTier tier);
    bool showsRuleOptions() const;
    bool showsInstruction() const;
    bool showsOnDeviceWarning() const;
    bool showsApplyNow() const { return effectiveRule().has_value(); }
    /// The selection cut to 400 characters.
    QString shownSelection() const;
    QString scopeExplanation() const;

    /// A new edit from the current choices, created now; the store replaces its position and dates.
    SmartEdit buildSmartEdit(const QDateTime& now) const;
    bool canSave() const { return buildSmartEdit(QDateTime()).isValid(); }
    Submission submission(const QDateTime& now) const;

    QString name;
    SmartEditTier tier = SmartEditTier::deterministic;
    int ruleIndex = 0;
    QString directiveText;
    bool isGlobal = false;
    bool applyNow = true;
    QString replacementText;

private:
    SmartEditSuggestion::Draft m_draft;
};

} // namespace vantrel
