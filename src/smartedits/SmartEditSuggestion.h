// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DeterministicRule.h"
#include "records/EnhanceProviderID.h"
#include "records/PromptPreset.h"
#include "records/SmartEdit.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

/**
 * Proposals for a new smart edit from a passage the clinician selected in a note: candidate rules, a name,
 * an instruction for the model and a tier. Pure functions of the passage and the note's raw text, so the same
 * selection in the same note always proposes the same. Lengths are user-perceived characters.
 */
namespace vantrel::SmartEditSuggestion {

/// One candidate rule offered in the save sheet.
struct RuleOption {
    QString label;
    QString detail; ///< one sentence saying what the rule will do
    DeterministicRule rule;
    QString suggestedName;
    bool needsReplacementText = false;                  ///< the rewrite option: the clinician types the new wording
    std::optional<SmartEditMatcher> replacementMatcher; ///< for the rewrite option, combined with that wording

    bool operator==(const RuleOption&) const = default;
};

/// Everything the save sheet needs for one capture.
struct Draft {
    QString selection; ///< resolved onto the note's raw text
    QString promptId = QStringLiteral("default");
    QString promptTitle = QStringLiteral("this prompt");
    QString noteText;
    std::optional<QUuid> versionId;
    QList<RuleOption> ruleOptions; ///< in the order offered; may be empty
    SmartEditTier suggestedTier = SmartEditTier::directive;
    QString suggestedDirective;
    bool isLocalBackend = false; ///< the prompt runs on an on-device back end
    /// The passage's first line is not in the version as its producer wrote it: the clinician wrote it.
    bool isClinicianWording = false;

    bool operator==(const Draft&) const = default;
};

/// A markdown line without its leading heading, bullet or number mark and without emphasis or code marks.
QString normalizedLine(const QString& line);
/// Maps a passage (perhaps taken from the rendered note, without its markup) back onto the raw note text.
QString resolveSelection(const QString& selection, const QString& noteText);
/// The name of a heading line ("## Plan", "**Plan:**", "Plan:"), or none.
std::optional<QString> headingTitle(const QString& line);
/// Whether `text` is a whole line of the note; always true for an empty note.
bool isWholeLine(const QString& text, const QString& noteText);
/// The vital-sign label that opens `line`, as written there ("Temp" of "Temp 37.8"), or none.
std::optional<QString> vitalLabel(const QString& line);
/// Up to two rules that remove every line shaped like `line`: same vital label, or same words around one number.
QList<RuleOption> patternOptions(const QString& line);
/// Whether the first non-empty line of `selection` is missing from `producedText`, the version's text as the
/// model (or another producer) wrote it: a line the clinician typed or corrected since.
bool isClinicianWording(const QString& selection, const QString& producedText);
/// The candidate rules for a resolved selection; only its first non-empty line decides.
QList<RuleOption> makeRuleOptions(const QString& selection, const QString& noteText);
/// "Do not include anything like this in the note: “…”".
QString makeDirective(const QString& selection);

/// The prompt a capture belongs to: the session's chosen prompt, else the library's default, else its first.
std::optional<PromptPreset> promptInUse(const QList<PromptPreset>& sessionPrompts, const QString& selectedPromptKey,
                                        const QList<PromptPreset>& library);

/// The draft for a captured passage of the note version `versionId` whose body is `noteText`; none when the
/// passage is blank. The back end is the prompt's own when it names a known one, else `sessionBackend`.
std::optional<Draft> makeDraft(const QString& capturedText, const QString& noteText, std::optional<QUuid> versionId,
                               const std::optional<PromptPreset>& prompt, EnhanceProviderID sessionBackend);

/// cut(n, x): `text` trimmed of white space and line breaks, its first `limit` characters and "…" when longer.
QString cut(qint64 limit, const QString& text);

} // namespace vantrel::SmartEditSuggestion
