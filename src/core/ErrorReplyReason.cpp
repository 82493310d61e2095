// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ErrorReplyReason.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <algorithm>

namespace vantrel {

namespace {

/// One open object or array of a JSON text being scanned.
struct Level {
    bool object = false;
    // True after "{" or "," in an object until the key is read; this is what tells a key from a
    // string value.
    bool expectsKey = false;
    QString key; ///< the key whose value comes next, or came last
};

/// The end of the string literal that opens at `start`, past its closing quote; -1 when the text ends first.
qsizetype stringEnd(const QString& text, qsizetype start) {
    for (qsizetype at = start + 1; at < text.size(); ++at) {
        // Skips the escaped character, so \" does not end the literal. A backslash as the last
        // character of a cut text leads to -1.
        if (text.at(at) == QLatin1Char('\\'))
            ++at;
        else if (text.at(at) == QLatin1Char('"'))
            return at + 1;
    }
    return -1;
}

// Wrapping the literal, quotes included, in an array lets Qt's parser resolve its escapes. A
// malformed literal leaves the array empty, and the result is none.
std::optional<QString> decodedString(QStringView literal) {
    const QJsonDocument wrapped =
        QJsonDocument::fromJson((QLatin1Char('[') + literal.toString() + QLatin1Char(']')).toUtf8());
    const QJsonValue value = wrapped.array().at(0);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

/// Walks the first part of a JSON text up to the string at error.message (or up to where it was cut).
std::optional<QString> reasonInPrefix(const QString& text) {
    QList<Level> levels;
    for (qsizetype at = 0; at < text.size();) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            levels.append({c == QLatin1Char('{'), c == QLatin1Char('{'), {}});
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (levels.isEmpty())
                return std::nullopt;
            levels.removeLast();
            if (levels.isEmpty())
                return std::nullopt; // the whole reply ended without a reason
        } else if (c == QLatin1Char(',')) {
            // In an array a comma is followed by another value, so strings there are never taken
            // for keys.
            if (!levels.isEmpty() && levels.last().object)
                levels.last().expectsKey = true;
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = stringEnd(text, at);
            if (end < 0)
                return std::nullopt;
            const QStringView literal = QStringView(text).sliced(at, end - at);
            if (levels.isEmpty())
                return std::nullopt;
            Level& level = levels.last();
            if (level.object && level.expectsKey) {
                // A key that cannot be decoded becomes empty and so matches neither "error" nor
                // "message".
                level.key = decodedString(literal).value_or(QString());
                level.expectsKey = false;
            } else if (levels.size() == 2 && levels.first().object && levels.first().key == QLatin1String("error") &&
                       level.object && level.key == QLatin1String("message")) {
                // Exactly two levels deep: {"error":{"message":"Busy"}} gives "Busy", while a
                // "message" at the top or further down is passed over. The outer level still holds
                // the key "error" while its value is being scanned.
                return decodedString(literal);
            }
            // Jumps past the whole literal, so braces, commas and quotes within it do not change
            // the levels.
            at = end;
            continue;
        }
        ++at;
    }
    return std::nullopt;
}

} // namespace

QString shownReason(const QString& reason, qsizetype limit) {
    QString text;
    // Control characters become spaces rather than vanish, so words they separate do not run
    // together; simplified() then folds the runs.
    for (const QChar c : reason)
        text += c.isSpace() || c.category() == QChar::Other_Control ? QChar(u' ') : c;
    text = text.simplified();
    if (text.size() <= limit)
        return text;
    // A mark ends a sentence only before a space, so "1.5" is not cut. With a limit of 10, "Try
    // later. We are busy." gives "Try later.". Reading text.at(at) stays in range because the text
    // is longer than the limit.
    for (qsizetype at = limit; at > 0; --at) {
        const QChar c = text.at(at - 1);
        if ((c == u'.' || c == u'!' || c == u'?') && text.at(at) == u' ')
            return text.left(at);
    }
    // One character is reserved for the ellipsis: with a limit of 8, "Service busy" has no space
    // in its first 7 characters and becomes "Service…".
    const qsizetype space = text.left(limit - 1).lastIndexOf(u' ');
    qsizetype cut = space > 0 ? space : limit - 1;
    // Half of a surrogate pair would show as a broken character, so the cut moves in front of it.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

std::optional<QString> plainTextReason(const QByteArray& contentType, const QString& body) {
    constexpr qsizetype maxCharacters = 300;
    // Drops parameters and case: "Text/Plain; charset=utf-8" compares as "text/plain".
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    const QString text = body.trimmed();
    if (type != "text/plain" || text.isEmpty() || text.size() > maxCharacters)
        return std::nullopt;
    // The trim above already removed a final line break, so "Down.\n" is one line; a tab inside
    // the text rules it out.
    const bool oneLine = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c.category() == QChar::Other_Control;
    });
    return oneLine ? std::optional<QString>(text) : std::nullopt;
}

std::optional<QString> errorReplyReason(const QString& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    // A body that parses is decided here alone; a missing or differently typed step yields an
    // empty object and so none. Only one that fails to parse, as a cut reply does, is scanned.
    if (!document.isNull()) {
        const QJsonValue message =
            document.object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        return message.isString() ? std::optional<QString>(message.toString()) : std::nullopt;
    }
    return reasonInPrefix(body);
}

} // namespace vantrel
