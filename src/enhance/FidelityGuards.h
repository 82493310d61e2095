// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

/**
 * Fixed rules that end every system prompt with which a model writes or edits clinical text, and the small
 * text helpers of model-driven edits. A clinician can edit every prompt, so nothing in a prompt itself can
 * be relied on to protect dictated values. Pure functions; callable from any thread.
 */
namespace vantrel::guards {

/// The "# Fidelity" section; begins with a newline.
const QString& fidelityGuard();
/// The "# Medication names" section alone; begins with a newline.
const QString& medicationNamesGuard();
/// The fidelity section with the medication bullet rewritten for editing one passage.
const QString& fidelityGuardForPassageEdit();

/// Where a prompt came from: prompts written elsewhere (the gallery) cannot vouch for a copy of the rules.
enum class PromptOrigin { library, outside };

/**
 * The prompt with the guards appended once: the fidelity section when the prompt lacks the dose rule, else
 * the medication section when it lacks the medication rule, else unchanged. A prompt from outside always
 * gets the whole fidelity section, whatever it claims to contain.
 */
QString appendGuards(const QString& prompt, PromptOrigin origin = PromptOrigin::library);

/// "<instruction>…</instruction>", "<passage>…</passage>" and, when it adds something, "<focus>…</focus>".
QString instructionPassageMessage(const QString& instruction, const QString& passage,
                                  const std::optional<QString>& focus);

/// The text between the first "<passage>" and the next "</passage>", else the whole reply; trimmed.
QString extractPassage(const QString& reply);

/// Every em dash with the spaces and tabs around it becomes " - "; line breaks stay.
QString replaceEmDashes(const QString& text);

} // namespace vantrel::guards
