// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/GalleryListing.h"

namespace vantrel::GalleryListing {

namespace {

bool contains(const std::optional<QString>& text, const QString& needle) {
    return text && text->contains(needle, Qt::CaseInsensitive);
}

bool matches(const GalleryPrompt& prompt, const QString& needle) {
    return prompt.title.contains(needle, Qt::CaseInsensitive) || contains(prompt.description, needle) ||
           contains(prompt.specialty, needle) || contains(prompt.author, needle) ||
           std::any_of(prompt.tags.cbegin(), prompt.tags.cend(),
                       [&needle](const QString& tag) { return tag.contains(needle, Qt::CaseInsensitive); }) ||
           prompt.body.contains(needle, Qt::CaseInsensitive);
}

} // namespace

QList<GalleryPrompt> filteredPrompts(const QList<GalleryPrompt>& prompts, const QString& query) {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return prompts;
    QList<GalleryPrompt> shown;
    std::copy_if(prompts.cbegin(), prompts.cend(), std::back_inserter(shown),
                 [&needle](const GalleryPrompt& prompt) { return matches(prompt, needle); });
    return shown;
}

LibraryState libraryState(const GalleryPrompt& prompt, const std::optional<PromptPreset>& libraryCopy) {
    if (!libraryCopy)
        return LibraryState::notInLibrary;
    return libraryCopy->galleryVersion.value_or(0) >= prompt.version ? LibraryState::added : LibraryState::updateAvailable;
}

QString detailLine(const GalleryPrompt& prompt) {
    QStringList parts;
    if (prompt.author)
        parts.append(QStringLiteral("by ") + *prompt.author);
    if (!prompt.tags.isEmpty())
        parts.append(prompt.tags.join(QStringLiteral(" \u00b7 ")));
    return parts.join(QStringLiteral("   "));
}

} // namespace vantrel::GalleryListing
