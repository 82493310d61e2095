// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

/// A status row of the settings window: a symbol, then the text, coloured by its tone.
struct StatusLine {
    enum class Tone {
        working, ///< green
        missing, ///< orange
        failure, ///< red
    };

    QString symbol; ///< a name of the symbol set the tabs share ("checkmark.seal.fill")
    QString text;
    Tone tone = Tone::missing;

    bool operator==(const StatusLine&) const = default;
};

} // namespace vantrel
