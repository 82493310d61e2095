// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/TextChange.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vantrel {

/**
 * A long text that takes changes cheaply: the changes made at one place gather in a short text of their own
 * and reach the whole text only when it is asked for, so a keystroke does not move the rest of a long note.
 * A change elsewhere first brings the gathered ones in. size(), at() and mid() within the gathered changes
 * answer without that. A copy is cheap (the texts are shared) and is its own: it can be handed to another
 * thread, which then brings the changes in on its side. One object, one thread: text() changes what it holds.
 */
class GatheredText {
public:
    GatheredText() = default;
    explicit GatheredText(const QString& text) : m_followed(text) {}

    /// The whole text, with every change so far.
    const QString& text() const;
    qsizetype size() const { return m_followed.size() + (m_gathered ? m_gathered->added - m_gathered->removed : 0); }
    QChar at(qsizetype position) const;
    /// The `length` characters from `position`.
    QString mid(qsizetype position, qsizetype length) const;

    /// Replaces the `removed` characters at `position` with `inserted`; false when they were `inserted` already.
    bool replace(qsizetype position, qsizetype removed, QStringView inserted);

private:
    void follow() const;

    // The text is m_followed with m_gathered's span replaced by m_gatheredText.
    mutable QString m_followed;
    mutable std::optional<TextChange> m_gathered;
    mutable QString m_gatheredText;
};

} // namespace vantrel
