// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/OAuthEncoding.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace vantrel::OAuthEncoding {

QByteArray base64Url(QByteArrayView bytes) {
    QByteArray text = bytes.toByteArray().toBase64();
    text.replace('+', '-').replace('/', '_');
    // Padding is at most two "=": 32 bytes encode to 44 characters ending in one, which leaves 43.
    while (text.endsWith('='))
        text.chop(1);
    return text;
}

QString makeCodeVerifier() {
    std::array<quint32, 8> words{};
    // The system generator reads the kernel's source and never falls back to a predictable one.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(base64Url(QByteArrayView(reinterpret_cast<const char*>(words.data()), sizeof(words))));
}

// The raw 32-byte digest is encoded, not its hexadecimal form.
QString codeChallenge(const QString& verifier) {
    return QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
}

// The map iterates in ascending key order, so copying its pairs into a list is all the sorting
// needed.
QByteArray formEncoded(const std::map<QString, QString>& parameters) {
    return formEncodedInOrder(QList<std::pair<QString, QString>>(parameters.cbegin(), parameters.cend()));
}

QByteArray formEncodedInOrder(const QList<std::pair<QString, QString>>& parameters) {
    QByteArray body;
    for (const auto& [name, value] : parameters) {
        // Every pair adds at least its "=", so an empty body means the first pair.
        if (!body.isEmpty())
            body += '&';
        // Names go in unescaped, so they must need no encoding; a value "a b&c" becomes
        // "a%20b%26c", with a space never written as "+".
        body += name.toUtf8() + '=' + value.toUtf8().toPercentEncoding("-._~", {}, '%');
    }
    return body;
}

} // namespace vantrel::OAuthEncoding
