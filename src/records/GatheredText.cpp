// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/GatheredText.h"

#include <utility>

namespace vantrel {

const QString& GatheredText::text() const {
    follow();
    return m_followed;
}

void GatheredText::follow() const {
    if (const std::optional<TextChange> gathered = std::exchange(m_gathered, std::nullopt))
        m_followed.replace(gathered->position, gathered->removed, std::exchange(m_gatheredText, {}));
}

QChar GatheredText::at(qsizetype position) const {
    if (!m_gathered || position < m_gathered->position)
        return m_followed.at(position);
    if (position < m_gathered->position + m_gathered->added)
        return m_gatheredText.at(position - m_gathered->position);
    return m_followed.at(position - m_gathered->added + m_gathered->removed);
}

QString GatheredText::mid(qsizetype position, qsizetype length) const {
    if (m_gathered && position >= m_gathered->position && position + length <= m_gathered->position + m_gathered->added)
        return m_gatheredText.mid(position - m_gathered->position, length);
    return text().mid(position, length);
}

bool GatheredText::replace(qsizetype position, qsizetype removed, QStringView inserted) {
    // A change at or beside the gathered ones joins them; one elsewhere starts a new gathering.
    if (m_gathered &&
        (position > m_gathered->position + m_gathered->added || position + removed < m_gathered->position))
        follow();
    TextChange& gathered = m_gathered ? *m_gathered : m_gathered.emplace(TextChange{int(position)});
    // The gathered text takes in the characters the change replaces beyond it, as they stood.
    if (const qsizetype before = gathered.position - position; before > 0) {
        m_gatheredText.prepend(QStringView(m_followed).sliced(position, before));
        gathered = {int(position), int(gathered.removed + before), int(gathered.added + before)};
    }
    if (const qsizetype beyond = position + removed - (gathered.position + gathered.added); beyond > 0) {
        m_gatheredText.append(QStringView(m_followed).sliced(gathered.position + gathered.removed, beyond));
        gathered.removed += int(beyond);
        gathered.added += int(beyond);
    }
    const qsizetype at = position - gathered.position;
    const bool differs = QStringView(m_gatheredText).sliced(at, removed) != inserted;
    m_gatheredText.replace(at, removed, inserted.data(), inserted.size());
    gathered.added += int(inserted.size() - removed);
    return differs;
}

} // namespace vantrel
