// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QList>
#include <QString>

namespace vantrel {

/// The tag that marks a prompt written for letters to other clinicians ("Referral letter" in the first library).
inline constexpr QLatin1StringView correspondenceTag{"Correspondence"};

/**
 * The prompt a confirmed recipient's letter is written with: the selected prompt when it is a letter prompt,
 * else the first offered prompt tagged as correspondence, else the selected one. A note prompt asks for
 * headings and lists, which the letter's continuous prose must not have.
 */
QString letterPromptKey(const QList<PromptPreset>& offered, const QString& selectedKey);

} // namespace vantrel
