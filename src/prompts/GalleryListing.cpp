// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/GalleryListing.h"

namespace vantrel::GalleryListing {

namespace {

/// The fields a query is looked for in; the NUL after each keeps a match from spanning two of them.
QString haystack(const GalleryPrompt& prompt) {
    QString text;
    const auto add = [&text](const QString& field) {
        text += field.toLower();
        text += QChar(0);
    };
    add(prompt.title);
    // An absent field adds only its NUL, so it matches nothing.
    add(prompt.description.value_or(QString()));
    add(prompt.specialty.value_or(QString()));
    add(prompt.author.value_or(QString()));
    for (const QString& tag : prompt.tags)
        add(tag);
    add(prompt.body);
    return text;
}

} // namespace

Search::Search(QList<GalleryPrompt> prompts) : m_prompts(std::move(prompts)) {
    // The haystack at index i belongs to the prompt at index i, which filtered() relies on;
    // whatever changes one list must change the other.
    m_haystacks.reserve(m_prompts.size());
    for (const GalleryPrompt& prompt : std::as_const(m_prompts))
        m_haystacks.append(haystack(prompt));
}

QList<GalleryPrompt> Search::filtered(const QString& query) const {
    // Lower-cased like the haystacks, or capitals would never match. " SOAP Note " becomes "soap
    // note", whose inner space must be found as typed.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return m_prompts;
    QList<GalleryPrompt> shown;
    for (qsizetype i = 0; i < m_prompts.size(); ++i) {
        if (m_haystacks.at(i).contains(needle))
            shown.append(m_prompts.at(i));
    }
    return shown;
}

QList<GalleryPrompt> filteredPrompts(const QList<GalleryPrompt>& prompts, const QString& query) {
    return Search(prompts).filtered(query);
}

LibraryState libraryState(const GalleryPrompt& prompt, const std::optional<PromptPreset>& libraryCopy) {
    if (!libraryCopy)
        return LibraryState::notInLibrary;
    // With the gallery at version 3, a copy at 2 gives updateAvailable, and one at 3 or 4 gives
    // added.
    return libraryCopy->galleryVersion.value_or(0) >= prompt.version ? LibraryState::added
                                                                     : LibraryState::updateAvailable;
}

QString detailLine(const GalleryPrompt& prompt) {
    // Joining a list puts the spaces only between two parts: author Ann without tags gives "by
    // Ann", with nothing trailing.
    QStringList parts;
    if (prompt.author)
        parts.append(QStringLiteral("by ") + *prompt.author);
    if (!prompt.tags.isEmpty())
        parts.append(prompt.tags.join(QStringLiteral(" \u00b7 ")));
    return parts.join(QStringLiteral("   "));
}

} // namespace vantrel::GalleryListing
