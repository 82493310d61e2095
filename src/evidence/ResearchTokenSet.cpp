// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/ResearchTokenSet.h"

#include "core/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Gives none both for bytes that do not parse and for valid JSON whose top level is not an object,
// such as an array, so both readers below need only one check.
std::optional<QJsonObject> jsonObject(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

/// Seconds as milliseconds, within ±`bound` seconds so that no value overflows the date.
qint64 milliseconds(double seconds, double bound) {
    // The clamp comes before the conversion, since rounding a huge double to an integer has no
    // defined result. 1.5 seconds gives 1500, and the 1e9 bound gives 1e12, well inside qint64.
    return qint64(std::llround(std::clamp(seconds, -bound, bound) * 1000.0));
}

constexpr double lifetimeBoundSeconds = 1e9; // some thirty years

// A missing member and one that is not a string both give none. The callers decide what that
// means: without an access token there is no set, without a refresh token the set merely lacks
// one.
std::optional<QString> tokenMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    return value.isString() ? headerSafeToken(value.toString()) : std::nullopt;
}

} // namespace

std::optional<QString> headerSafeToken(const QString& text) {
    QString token = text.trimmed();
    // Checked after trimming, so "ab\n" passes as "ab" while "a\nb" is refused.
    if (token.isEmpty() ||
        std::any_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return std::nullopt;
    return token;
}

bool ResearchTokenSet::needsRefresh(const QDateTime& now) const {
    // The difference turns negative once the token has expired, so expiry needs no test of its
    // own. 60000 ms left is due, 60001 ms is not.
    return now.msecsTo(expiresAt) <= refreshMarginSeconds * 1000;
}

QString ResearchTokenSet::toJson() const {
    QJsonObject object{{QStringLiteral("accessToken"), accessToken},
                       {QStringLiteral("expiresAt"), json::referenceDate(expiresAt)}};
    // Left out rather than written as null or empty; fromJson() reads the missing member back as
    // none.
    if (refreshToken)
        object.insert(QStringLiteral("refreshToken"), *refreshToken);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<ResearchTokenSet> ResearchTokenSet::fromJson(const QString& json) {
    const std::optional<QJsonObject> object = jsonObject(json.toUtf8());
    if (!object)
        return std::nullopt;
    const std::optional<QString> access = tokenMember(*object, QStringLiteral("accessToken"));
    const QJsonValue expires = object->value(QStringLiteral("expiresAt"));
    // An unusable expiry rejects the whole stored set; no default lifetime is assumed here, unlike
    // in fromTokenReply().
    if (!access || !expires.isDouble() || !std::isfinite(expires.toDouble()))
        return std::nullopt;
    return ResearchTokenSet{*access, tokenMember(*object, QStringLiteral("refreshToken")),
                            json::fromReferenceSeconds(expires.toDouble())};
}

std::optional<ResearchTokenSet> ResearchTokenSet::fromTokenReply(const QByteArray& body, const QDateTime& now) {
    const std::optional<QJsonObject> object = jsonObject(body);
    if (!object)
        return std::nullopt;
    const std::optional<QString> access = tokenMember(*object, QStringLiteral("access_token"));
    if (!access)
        return std::nullopt;
    const QJsonValue lifetime = object->value(QStringLiteral("expires_in"));
    // A lifetime sent as a string, such as "7200", is not a number here and gives 3600.
    const double seconds = lifetime.isDouble() && std::isfinite(lifetime.toDouble()) ? lifetime.toDouble()
                                                                                     : double(defaultLifetimeSeconds);
    // A negative lifetime becomes 0, so the set expires at `now` and needsRefresh() holds at once.
    // A reply without a refresh token gives a set without one; no earlier token is carried over
    // here.
    return ResearchTokenSet{*access, tokenMember(*object, QStringLiteral("refresh_token")),
                            now.addMSecs(milliseconds(std::max(seconds, 0.0), lifetimeBoundSeconds))};
}

} // namespace vantrel
