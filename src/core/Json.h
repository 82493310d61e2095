// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <stdexcept>

/**
 * JSON coding of the stored records.
 *
 * Records use their field names as keys. Writing leaves absent optionals out (an empty text or list is still
 * written). Reading is strict and fills in nothing: a missing or null required key, or any key of the wrong
 * JSON type, fails the whole containing document; unknown keys are ignored. Missing or null optional keys
 * read as absent.
 *
 * Decoders are written with ObjectReader, which throws DecodeError; decode() turns that into a Result at the
 * document boundary, so one bad element fails the whole list it stands in.
 */
namespace vantrel::json {

/// Seconds between 1970-01-01 and 2001-01-01 00:00:00 UTC, the reference date of stored dates.
inline constexpr qint64 referenceDateOffsetSeconds = 978307200;

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Upper-case canonical UUID text: 8-4-4-4-12 hexadecimal digits, no braces.
QString uuidText(const QUuid& uuid);
/// Parses canonical UUID text in either case; nothing for anything else.
std::optional<QUuid> parseUuid(const QString& text);

/// Seconds since the reference date, as a JSON number.
QJsonValue referenceDate(const QDateTime& date);
/// The date `seconds` after the reference date, to the millisecond; beyond some thousand years either side
/// it is that bound.
QDateTime fromReferenceSeconds(double seconds);

/// ISO 8601 text with milliseconds and "Z".
QString isoDate(const QDateTime& date);

/// Reads one JSON object strictly. Every accessor throws DecodeError naming the key on a fault.
class ObjectReader {
public:
    /// Throws when `value` is not an object.
    explicit ObjectReader(const QJsonValue& value, QString context = QStringLiteral("object"));

    bool has(const QString& key) const; // present and not null

    QString string(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    bool boolean(const QString& key) const;
    std::optional<bool> optionalBoolean(const QString& key) const;
    double number(const QString& key) const;
    std::optional<double> optionalNumber(const QString& key) const;
    /// A number with no fractional part within the signed 64-bit range.
    qint64 integer(const QString& key) const;
    std::optional<qint64> optionalInteger(const QString& key) const;
    QUuid uuid(const QString& key) const;
    std::optional<QUuid> optionalUuid(const QString& key) const;
    QDateTime referenceDate(const QString& key) const;
    std::optional<QDateTime> optionalReferenceDate(const QString& key) const;
    QStringList stringList(const QString& key) const;
    QJsonArray array(const QString& key) const;
    std::optional<QJsonArray> optionalArray(const QString& key) const;
    ObjectReader object(const QString& key) const;
    std::optional<ObjectReader> optionalObject(const QString& key) const;

    /// Every element of the array under `key`, each read by `element`.
    template <class T>
    QList<T> list(const QString& key, const std::function<T(const QJsonValue&)>& element) const {
        QList<T> items;
        const QJsonArray values = array(key);
        items.reserve(values.size());
        for (const QJsonValue& value : values)
            items.append(element(value));
        return items;
    }

    const QJsonObject& raw() const { return m_object; }

private:
    QJsonValue required(const QString& key, QJsonValue::Type type, const char* typeName) const;
    std::optional<QJsonValue> optional(const QString& key, QJsonValue::Type type, const char* typeName) const;
    [[noreturn]] void fail(const QString& key, const QString& problem) const;

    QJsonObject m_object;
    QString m_context;
};

/// Every element of `array` read by `element`; throws on the first bad one.
template <class T>
QList<T> readArray(const QJsonValue& array, const std::function<T(const QJsonValue&)>& element) {
    if (!array.isArray())
        throw DecodeError("expected an array");
    QList<T> items;
    for (const QJsonValue& value : array.toArray())
        items.append(element(value));
    return items;
}

/// Runs a throwing decoder at a document boundary.
template <class T>
Result<T> decode(const std::function<T()>& decoder) {
    try {
        return decoder();
    } catch (const DecodeError& error) {
        return Error::failure(QStringLiteral("The stored data could not be read."), QString::fromUtf8(error.what()));
    }
}

/// Sets `key` when `value` is present; leaves it out otherwise.
template <class T>
void putOptional(QJsonObject& object, const QString& key, const std::optional<T>& value) {
    if (value)
        object.insert(key, QJsonValue(*value));
}
void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<QUuid>& value);
void putOptional(QJsonObject& object, const QString& key, const std::optional<QDateTime>& value);

/// An enum case with payload: {"<discriminatorKey>": tag, "<payloadKey>": payload}.
QJsonObject tagged(const QString& discriminatorKey, const QString& tag, const QString& payloadKey = {},
                   const QJsonValue& payload = {});

} // namespace vantrel::json
