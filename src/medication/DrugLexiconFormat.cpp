// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexiconFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel::DrugLexiconFormat {

namespace {

/// A list member: absent or null counts as empty; anything but an array of strings is a decoding error.
std::optional<QStringList> stringList(const QJsonObject& object, const QString& key) {
    // value() gives Undefined for a missing key, which is how absence is told from a wrong type.
    // Blank strings are dropped, but one element of another type fails the whole list: ["a", " "]
    // gives "a", ["a", 5] gives none.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return QStringList{};
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        const QString trimmed = element.toString().trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

// Appends as it goes, so after a false return `entries` may hold part of the list; decodeLexicon()
// then discards it.
bool appendEntries(const QJsonObject& root, const QString& key, QList<DrugEntry>& entries) {
    const QJsonValue list = root.value(key);
    if (list.isUndefined() || list.isNull())
        return true;
    if (!list.isArray())
        return false;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isObject())
            return false;
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        // An absent or null name passes here, becomes an empty string below and the entry is
        // skipped; a name of another type, such as a number, fails the file.
        if (!name.isUndefined() && !name.isNull() && !name.isString())
            return false;
        const std::optional<QStringList> aliases = stringList(object, QStringLiteral("aliases"));
        const std::optional<QStringList> brands = stringList(object, QStringLiteral("brands"));
        const std::optional<QStringList> strengths = stringList(object, QStringLiteral("strengths"));
        // Tested before the name is, so a malformed list fails the file even in an entry that
        // would be skipped.
        if (!aliases || !brands || !strengths)
            return false;
        const QString trimmed = name.toString().trimmed();
        if (!trimmed.isEmpty())
            entries.append({trimmed, *aliases, *brands, *strengths});
    }
    return true;
}

} // namespace

std::optional<QList<DrugEntry>> decodeLexicon(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QList<DrugEntry> entries;
    // The order of the two calls sets the entry order that the tables built from this list keep.
    if (!appendEntries(document.object(), QStringLiteral("drugs"), entries) ||
        !appendEntries(document.object(), QStringLiteral("specialty"), entries))
        return std::nullopt;
    return entries;
}

QSet<QString> decodeStopWords(const QString& text) {
    QSet<QString> words;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of a CRLF line, and lets an indented # still
        // mark a comment. Case is kept as written.
        const QString word = line.trimmed();
        if (!word.isEmpty() && !word.startsWith(QLatin1Char('#')))
            words.insert(word);
    }
    return words;
}

// More lenient than decodeLexicon(): ["Foo", 7, "Bar"] gives Foo and Bar with `complete` false.
// Names are passed on untrimmed, as withUserNames() trims them and drops blank ones.
UserList decodeUserList(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    // Starts as complete, so an empty array counts as a list that read whole.
    UserList list{{}, true};
    for (const QJsonValue& element : document.array()) {
        if (element.isString())
            list.names.append(element.toString());
        else
            list.complete = false;
    }
    return list;
}

} // namespace vantrel::DrugLexiconFormat
