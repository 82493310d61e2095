// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/GatheredText.h"

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

/// The most places gathered apart while another copy shares the whole text; each costs a little on every read
/// and a move of the text when they are brought in.
constexpr qsizetype maxGatherings = 8;

} // namespace

const QString& GatheredText::text() const {
    follow();
    return m_followed;
}

void GatheredText::follow() const {
    // Only the first replacement copies a text another copy shares; the rest change this one's own in place.
    const QList<Gathering> gathered = std::exchange(m_gathered, {});
    for (const Gathering& gathering : gathered)
        m_followed.replace(gathering.change.position, gathering.change.removed, gathering.text);
}

qsizetype GatheredText::size() const {
    qsizetype size = m_followed.size();
    for (const Gathering& gathering : m_gathered)
        size += gathering.change.added - gathering.change.removed;
    return size;
}

QChar GatheredText::at(qsizetype position) const {
    for (qsizetype i = m_gathered.size(); i-- > 0;) {
        const TextChange& change = m_gathered.at(i).change;
        if (position < change.position)
            continue;
        if (position < change.position + change.added)
            return m_gathered.at(i).text.at(position - change.position);
        position += change.removed - change.added;
    }
    return m_followed.at(position);
}

void GatheredText::appendSpan(qsizetype gatherings, qsizetype position, qsizetype length, QString& out) const {
    if (length <= 0)
        return;
    if (gatherings == 0) {
        out.append(QStringView(m_followed).sliced(position, length));
        return;
    }
    const Gathering& gathering = m_gathered.at(gatherings - 1);
    const TextChange& change = gathering.change;
    const qsizetype end = position + length;
    const qsizetype changeEnd = change.position + change.added;
    // Before the gathered span the text below it is the same; after it, shifted by what the span changed.
    if (position < change.position)
        appendSpan(gatherings - 1, position, std::min<qsizetype>(end, change.position) - position, out);
    if (const qsizetype from = std::max<qsizetype>(position, change.position), to = std::min(end, changeEnd); from < to)
        out.append(QStringView(gathering.text).sliced(from - change.position, to - from));
    if (end > changeEnd) {
        const qsizetype from = std::max(position, changeEnd);
        appendSpan(gatherings - 1, from - change.added + change.removed, end - from, out);
    }
}

QString GatheredText::mid(qsizetype position, qsizetype length) const {
    if (m_gathered.isEmpty())
        return m_followed.mid(position, length);
    const TextChange& last = m_gathered.last().change;
    if (position >= last.position && position + length <= last.position + last.added)
        return m_gathered.last().text.mid(position - last.position, length);
    QString span;
    span.reserve(length);
    appendSpan(m_gathered.size(), position, length, span);
    return span;
}

bool GatheredText::replace(qsizetype position, qsizetype removed, QStringView inserted) {
    // A change at or beside the last gathering joins it; one elsewhere starts a new gathering.
    const TextChange* latest = m_gathered.isEmpty() ? nullptr : &m_gathered.constLast().change;
    const bool joins = latest && position <= latest->position + latest->added && position + removed >= latest->position;
    if (!joins) {
        // Brought in while the whole text is this copy's alone (or empty): moved in place, not copied.
        const bool shared = !m_followed.isEmpty() && !m_followed.isDetached();
        if (!shared || m_gathered.size() == maxGatherings)
            follow();
        m_gathered.append({TextChange{int(position)}, QString()});
    }
    const qsizetype below = m_gathered.size() - 1;
    Gathering& last = m_gathered.last();
    TextChange& gathered = last.change;
    // The gathering takes in the characters the change replaces beyond it, as they stood.
    if (const qsizetype before = gathered.position - position; before > 0) {
        QString head;
        head.reserve(before + last.text.size());
        appendSpan(below, position, before, head);
        last.text.prepend(head);
        gathered = {int(position), int(gathered.removed + before), int(gathered.added + before)};
    }
    if (const qsizetype beyond = position + removed - (gathered.position + gathered.added); beyond > 0) {
        appendSpan(below, gathered.position + gathered.removed, beyond, last.text);
        gathered.removed += int(beyond);
        gathered.added += int(beyond);
    }
    const qsizetype at = position - gathered.position;
    const bool differs = QStringView(last.text).sliced(at, removed) != inserted;
    last.text.replace(at, removed, inserted.data(), inserted.size());
    gathered.added += int(inserted.size() - removed);
    return differs;
}

} // namespace vantrel
