// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace vantrel {

/**
 * Where the workbench's actions tell the clinician what they did: one line under the note. A new notice replaces
 * the one shown. Every notice belongs to the session it was raised in; an answer that arrives later compares
 * session() with the one it started in before it raises one. GUI thread only.
 */
class NoteNotices {
public:
    enum class Lasts { briefly, untilReplaced };

    virtual ~NoteNotices() = default;

    virtual void say(const QString& text) = 0;
    /// Offers `step` (none: nothing to press) under `stepLabel` beside `text`; it runs at most once.
    virtual void offer(const QString& text, const QString& stepLabel, std::function<void()> step,
                       Lasts lasts = Lasts::briefly) = 0;
    /// Which session the notices serve; it changes when that session ends (Clear, restore, import).
    virtual quint64 session() const = 0;
};

} // namespace vantrel
