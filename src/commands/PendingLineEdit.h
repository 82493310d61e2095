// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TextRange.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

/**
 * A line edit that changes more than its instruction named, held until the clinician applies or discards it:
 * nothing changes in the note meanwhile. The terminal shows the offer; a new command, a Clear or a restore
 * withdraws it. GUI thread only.
 */
class PendingLineEdit : public QObject {
    Q_OBJECT

public:
    struct Offer {
        QString question; ///< "The edit changes “continue” to “stop” in line 7, which your instruction…"
        QString edited;   ///< the passage as the edit would leave it
        QList<TextRange> marks; ///< the words of `edited` that changed unasked
    };

    using QObject::QObject;

    const std::optional<Offer>& offer() const { return m_offer; }

    /// Holds `offer`, replacing any other; `apply` puts the edit in, `discard` notes that it was let go.
    void hold(Offer offer, std::function<void()> apply, std::function<void()> discard);
    /// Puts the edit in, once.
    void apply();
    /// Lets the edit go; the note stays as it is.
    void discard();
    /// Drops the offer without a word (a new command, a Clear).
    void withdraw();

Q_SIGNALS:
    void changed();

private:
    std::optional<Offer> m_offer;
    std::function<void()> m_apply;
    std::function<void()> m_discard;
};

} // namespace vantrel
