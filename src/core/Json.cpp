// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Json.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vantrel::json {

// Converts dates, UUIDs and tagged values to their JSON forms and reads JSON objects back with
// type checks. The typed reads end in required(), which tells a missing key from one of the wrong
// type and reports either through fail(). The optional reads test for presence first, so null
// counts as absent while a wrong type still throws. A reader's object and context are set at
// construction and the accessors are const, so keys can be read in any order.
QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

// The pattern is tested before QUuid::fromString because that function also takes braced text,
// which has to be refused here.
std::optional<QUuid> parseUuid(const QString& text) {
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!canonical.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

// One and a quarter seconds past the reference date is 978307201250 ms since 1970; less
// 978307200000 that leaves 1250, written as 1.25. Earlier dates come out negative.
QJsonValue referenceDate(const QDateTime& date) {
    // Whole milliseconds first and one division last, so a date is written as its exact decimal.
    return QJsonValue(static_cast<double>(date.toMSecsSinceEpoch() - referenceDateOffsetSeconds * 1000) / 1000.0);
}

QDateTime fromReferenceSeconds(double seconds) {
    constexpr double bound = 1e11; // some thousand years either side, so no stored number overflows the date
    // Clamping comes before the multiplication, so the product stays within 1e14 and fits a
    // qint64. Rounding rather than truncating keeps the millisecond: 1.005 * 1000.0 gives a double
    // just below 1005, which truncation would turn into 1004.
    const qint64 msecs = std::llround(std::clamp(seconds, -bound, bound) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(referenceDateOffsetSeconds * 1000 + msecs, Qt::UTC);
}

// The conversion to UTC comes first because the text of a local time would carry no "Z".
QString isoDate(const QDateTime& date) { return date.toUTC().toString(Qt::ISODateWithMs); }

ObjectReader::ObjectReader(const QJsonValue& value, QString context) : m_context(std::move(context)) {
    if (!value.isObject())
        throw DecodeError((m_context + QStringLiteral(": expected an object")).toStdString());
    m_object = value.toObject();
}

bool ObjectReader::has(const QString& key) const {
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// The context is the path down to this object, so a key "b" missing inside "a" of a reader named
// "object" is reported as "object.a.b: missing".
void ObjectReader::fail(const QString& key, const QString& problem) const {
    throw DecodeError((m_context + QStringLiteral(".") + key + QStringLiteral(": ") + problem).toStdString());
}

// Absence is tested before the type; otherwise a null would be reported as a wrong type instead of
// as missing. `typeName` only words the message, so it has to agree with `type`.
QJsonValue ObjectReader::required(const QString& key, QJsonValue::Type type, const char* typeName) const {
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        fail(key, QStringLiteral("missing"));
    if (value.type() != type)
        fail(key, QStringLiteral("expected ") + QLatin1String(typeName));
    return value;
}

std::optional<QJsonValue> ObjectReader::optional(const QString& key, QJsonValue::Type type,
                                                 const char* typeName) const {
    if (!has(key))
        return std::nullopt;
    return required(key, type, typeName);
}

QString ObjectReader::string(const QString& key) const {
    return required(key, QJsonValue::String, "a string").toString();
}

std::optional<QString> ObjectReader::optionalString(const QString& key) const {
    if (auto value = optional(key, QJsonValue::String, "a string"))
        return value->toString();
    return std::nullopt;
}

bool ObjectReader::boolean(const QString& key) const { return required(key, QJsonValue::Bool, "a boolean").toBool(); }

// The test is on the optional, not on the boolean inside it: a stored false comes back as a
// present false, distinct from an absent key.
std::optional<bool> ObjectReader::optionalBoolean(const QString& key) const {
    if (auto value = optional(key, QJsonValue::Bool, "a boolean"))
        return value->toBool();
    return std::nullopt;
}

double ObjectReader::number(const QString& key) const {
    return required(key, QJsonValue::Double, "a number").toDouble();
}

std::optional<double> ObjectReader::optionalNumber(const QString& key) const {
    if (auto value = optional(key, QJsonValue::Double, "a number"))
        return value->toDouble();
    return std::nullopt;
}

namespace {

// Nothing for a fraction or a number out of range: 3.0 gives 3, 3.5 gives nothing.
std::optional<qint64> asInteger(const QJsonValue& value) {
    const double number = value.toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0)
        return std::nullopt;
    // Taken from the value again rather than cast from the double, which cannot hold every integer
    // above 2^53: 9007199254740993 would come back as 9007199254740992.
    return value.toInteger();
}

} // namespace

qint64 ObjectReader::integer(const QString& key) const {
    const auto value = asInteger(required(key, QJsonValue::Double, "an integer"));
    if (!value)
        fail(key, QStringLiteral("expected an integer"));
    return *value;
}

std::optional<qint64> ObjectReader::optionalInteger(const QString& key) const {
    if (!has(key))
        return std::nullopt;
    return integer(key);
}

// Two checks in turn: string() throws for a missing or non-string value, then text that is not a
// canonical UUID fails under the same key.
QUuid ObjectReader::uuid(const QString& key) const {
    const auto value = parseUuid(string(key));
    if (!value)
        fail(key, QStringLiteral("expected a UUID"));
    return *value;
}

std::optional<QUuid> ObjectReader::optionalUuid(const QString& key) const {
    if (!has(key))
        return std::nullopt;
    return uuid(key);
}

QDateTime ObjectReader::referenceDate(const QString& key) const { return fromReferenceSeconds(number(key)); }

std::optional<QDateTime> ObjectReader::optionalReferenceDate(const QString& key) const {
    if (auto seconds = optionalNumber(key))
        return fromReferenceSeconds(*seconds);
    return std::nullopt;
}

// A single element of another type fails the whole list, and the error names the list's key, not
// the element. An empty array gives an empty list.
QStringList ObjectReader::stringList(const QString& key) const {
    QStringList items;
    for (const QJsonValue& value : array(key)) {
        if (!value.isString())
            fail(key, QStringLiteral("expected strings only"));
        items.append(value.toString());
    }
    return items;
}

QJsonArray ObjectReader::array(const QString& key) const {
    return required(key, QJsonValue::Array, "an array").toArray();
}

std::optional<QJsonArray> ObjectReader::optionalArray(const QString& key) const {
    if (auto value = optional(key, QJsonValue::Array, "an array"))
        return value->toArray();
    return std::nullopt;
}

ObjectReader ObjectReader::object(const QString& key) const {
    // The key is added to the context so that faults inside the nested object report their full
    // path.
    return ObjectReader(required(key, QJsonValue::Object, "an object"), m_context + QStringLiteral(".") + key);
}

std::optional<ObjectReader> ObjectReader::optionalObject(const QString& key) const {
    if (!has(key))
        return std::nullopt;
    return object(key);
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value) {
    if (value)
        object.insert(key, QJsonValue(*value));
}

// A non-template overload wins over the template on an equal match, so UUIDs are written through
// uuidText() and, below, dates through referenceDate().
void putOptional(QJsonObject& object, const QString& key, const std::optional<QUuid>& value) {
    if (value)
        object.insert(key, uuidText(*value));
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<QDateTime>& value) {
    if (value)
        object.insert(key, referenceDate(*value));
}

// Without a payload key the payload is dropped and only the tag is written. With a key but no
// payload given, null is written, which ObjectReader treats as missing. The two keys must differ,
// or the payload would replace the tag.
QJsonObject tagged(const QString& discriminatorKey, const QString& tag, const QString& payloadKey,
                   const QJsonValue& payload) {
    QJsonObject object{{discriminatorKey, tag}};
    if (!payloadKey.isEmpty())
        object.insert(payloadKey, payload);
    return object;
}

} // namespace vantrel::json
