// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "prompts/GalleryPrompt.h"
#include "records/PromptPreset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// What the gallery sheet shows of its prompts, worked out afresh at every drawing.
namespace vantrel::GalleryListing {

/**
 * The search of the gallery sheet over one list of prompts, whose searched fields are lower-cased once when
 * the search is built, so that each keystroke only scans.
 */
class Search {
public:
    explicit Search(QList<GalleryPrompt> prompts = {});

    /// The prompts, in gallery order, whose title, description, specialty, author, any tag or body,
    /// lower-cased, contains the query trimmed and lower-cased; all of them for a blank query.
    QList<GalleryPrompt> filtered(const QString& query) const;

private:
    QList<GalleryPrompt> m_prompts;
    QStringList m_haystacks; // per prompt: its searched fields, lower-cased, each ended by a NUL
};

/// Search(prompts).filtered(query), for a single search.
QList<GalleryPrompt> filteredPrompts(const QList<GalleryPrompt>& prompts, const QString& query);

enum class LibraryState { notInLibrary, added, updateAvailable };

/// Added while the copy's gallery version (absent counts as 0) is at least the gallery's.
LibraryState libraryState(const GalleryPrompt& prompt, const std::optional<PromptPreset>& libraryCopy);

/// "by <author>" and the tags joined with " · ", three spaces between; empty when there is neither.
QString detailLine(const GalleryPrompt& prompt);

} // namespace vantrel::GalleryListing
