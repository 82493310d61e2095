// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The prompts a new library starts from: the first-run seed "user-seed.json" and the shipped presets
 * "PromptPresets.json", looked up in `folders` in order (a folder path or a Qt resource prefix). Every call
 * reads the files again; nothing is cached, thrown or logged.
 */
namespace vantrel::PromptSeeds {

/// The compiled-in resources.
QStringList defaultFolders();

/// The first `folders` entry holding `fileName`.
std::optional<QString> resourcePath(const QString& fileName, const QStringList& folders = defaultFolders());

/// The enabled seed entries by sortOrder; none when the seed is missing or unreadable.
std::optional<QList<PromptPreset>> loadUserSeed(const QStringList& folders = defaultFolders());
/// The shipped presets in file order; none when missing or unreadable.
std::optional<QList<PromptPreset>> loadShippedPresets(const QStringList& folders = defaultFolders());

/// Lower-cased, each run outside a–z and 0–9 made one "-", trimmed of "-"; may be empty.
QString presetSlug(const QString& text);
/// The title's slug (or "prompt"), numbered "-2", "-3", … until it is not in `existingIds`.
QString uniquePresetID(const QString& title, const QStringList& existingIds);

} // namespace vantrel::PromptSeeds
