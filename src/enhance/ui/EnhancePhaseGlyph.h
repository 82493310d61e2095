// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "enhance/EnhancePhase.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>

namespace vantrel {

/**
 * The drawn symbol of each pipeline phase and how it moves: a cloud with a down or up arrow, a shield with a
 * check, a chip, sparkles and a gear. Layers are filled shapes; the variable-colour effect lights them one
 * after the other.
 */
struct EnhancePhaseGlyph {
    enum class Effect {
        variableColour, ///< the layers light up in turn, repeating
        pulse,          ///< the whole symbol fades down and up, repeating
        rotation,       ///< the symbol turns about its centre, linearly, forever
    };

    static Effect effect(EnhancePhase phase);
    /// Milliseconds of one round of the phase's effect (the gear turns once every 2.2 s).
    static int cycleMs(EnhancePhase phase);
    /// The symbol's filled layers inside `box`, back to front.
    static QList<QPainterPath> layers(EnhancePhase phase, const QRectF& box);
};

} // namespace vantrel
