// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

/// The word lists and tables shipped in the enhance resources, read one entry a line.
namespace vantrel::ShippedLists {

/// The entries of `name` (e.g. "CommonWords.txt"), trimmed, blank lines and '#' comments left out. Built in, so
/// it opens; were it ever missing there would be no entries, and every check that reads a list fails closed
/// without it (more words are asked about, none is let through).
[[nodiscard]] QStringList lines(const QString& name);
/// The same entries as a set.
[[nodiscard]] QSet<QString> words(const QString& name);

} // namespace vantrel::ShippedLists
