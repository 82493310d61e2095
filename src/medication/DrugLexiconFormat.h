// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "medication/DrugEntry.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The file formats of the drug lexicon: the shipped lexicon (an object with optional "drugs" and
 * "specialty" lists of entries {"name", "aliases", "brands", "strengths"}), the shipped stop words (one
 * lower-case word a line, "#" comments) and the clinician's own list (a JSON array of names).
 */
namespace vantrel::DrugLexiconFormat {

/**
 * The entries of a lexicon file, "drugs" before "specialty", in file order: names and list elements
 * trimmed, empty elements dropped, an entry without a name skipped. Nullopt when the bytes are not such a
 * file (not JSON, not an object, or a member of the wrong type).
 */
std::optional<QList<DrugEntry>> decodeLexicon(const QByteArray& json);

/// The stop words of a stop-word file: each line trimmed, empty and "#" lines ignored, words kept as written.
QSet<QString> decodeStopWords(const QString& text);

/// What the clinician's list gave: its names, and whether that was all of it.
struct UserList {
    QStringList names;
    bool complete = false; ///< a JSON array of strings only
};

/// The strings of the clinician's list, in order; an element that is not a string is left out.
UserList decodeUserList(const QByteArray& json);

} // namespace vantrel::DrugLexiconFormat
