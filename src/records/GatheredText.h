// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/TextChange.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace vantrel {

/**
 * A long text that takes changes cheaply: the changes made at one place gather in a short text of their own
 * and reach the whole text only when it is asked for, so a keystroke does not move the rest of a long note.
 * A change elsewhere first brings the gathered ones in, unless another copy still shares the whole text: then
 * it gathers apart, beside them, so that a keystroke does not copy a long text (up to eight places; past them
 * they are brought in all the same). size(), at() and mid() answer without the whole text. A copy is cheap
 * (the texts are shared) and is its own: it can be handed to another thread, which then brings the changes in
 * on its side. One object, one thread: text() changes what it holds.
 */
class GatheredText {
public:
    GatheredText() = default;
    explicit GatheredText(const QString& text) : m_followed(text) {}

    /// The whole text, with every change so far.
    const QString& text() const;
    qsizetype size() const;
    QChar at(qsizetype position) const;
    /// The `length` characters from `position`.
    QString mid(qsizetype position, qsizetype length) const;

    /// Replaces the `removed` characters at `position` with `inserted`; false when they were `inserted` already.
    bool replace(qsizetype position, qsizetype removed, QStringView inserted);

private:
    /// Changes made at one place: the span `change` of the text the gatherings before it make holds `text`.
    struct Gathering {
        TextChange change;
        QString text;
    };

    void follow() const;
    /// Appends the `length` characters from `position` of the text m_followed and the first `gatherings` make.
    void appendSpan(qsizetype gatherings, qsizetype position, qsizetype length, QString& out) const;

    mutable QString m_followed;
    mutable QList<Gathering> m_gathered; // each over the text the ones before it make; the last takes new changes
};

} // namespace vantrel
