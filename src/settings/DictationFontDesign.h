// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantrel {

/// The note's font design, stored under "dictationFontDesign" by its raw value.
enum class DictationFontDesign { system, rounded, monospaced, serif };

inline constexpr std::array allDictationFontDesigns{DictationFontDesign::system, DictationFontDesign::rounded,
                                                    DictationFontDesign::monospaced, DictationFontDesign::serif};

/// "system", "rounded", "monospaced", "serif".
QString rawValue(DictationFontDesign design);
/// "System", "Rounded", "Monospaced", "Serif".
QString displayName(DictationFontDesign design);
/// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<DictationFontDesign> dictationFontDesignFromRawValue(const QString& raw);
/// What every reader uses: an unknown stored text counts as `system`.
inline DictationFontDesign dictationFontDesignOrSystem(const QString& raw) {
    return dictationFontDesignFromRawValue(raw).value_or(DictationFontDesign::system);
}

} // namespace vantrel
