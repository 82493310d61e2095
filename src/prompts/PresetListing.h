// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QString>

/// How the Prompts settings tab shows the library.
namespace vantrel::PresetListing {

/// "0 prompts", "1 prompt", "7 prompts".
QString countText(qsizetype count);

/// A tag as a chip: "domain-", "tone-" and "format-" removed, hyphens made spaces, each word capitalised
/// («format-soap-note» → «Soap Note», «ICU» → «Icu»).
QString tagChip(const QString& tag);

/// The title, or "(untitled)" for an empty one (a title of blanks shows as it is).
QString rowTitle(const PromptPreset& preset);

/// The session's prompt: the id equals the selected key exactly.
bool isActive(const PromptPreset& preset, const QString& selectedPromptKey);

/// "Gallery" is shown only for a source of exactly "gallery".
bool isFromGallery(const PromptPreset& preset);

} // namespace vantrel::PresetListing
