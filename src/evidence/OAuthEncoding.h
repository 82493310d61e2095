// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <map>
#include <utility>

/// The encodings of the browser sign-in: base64url, the PKCE verifier and challenge, and form bodies.
namespace vantrel::OAuthEncoding {

/// Base64 with "-" and "_" in place of "+" and "/", without "=" padding.
QByteArray base64Url(QByteArrayView bytes);

/// A fresh PKCE code verifier: 32 bytes of the system's secure random source as base64url (43 characters).
QString makeCodeVerifier();
/// The S256 challenge of `verifier`: base64url of the SHA-256 digest of its UTF-8 bytes.
QString codeChallenge(const QString& verifier);

/**
 * An application/x-www-form-urlencoded body: the pairs in ascending order of name, each value's UTF-8 bytes
 * percent-encoded except letters, digits and "-._~", joined with "&". Names are plain lower-case words.
 */
QByteArray formEncoded(const std::map<QString, QString>& parameters);
/// formEncoded() with the pairs kept in the order given, as a query whose order a reader may check.
QByteArray formEncodedInOrder(const QList<std::pair<QString, QString>>& parameters);

} // namespace vantrel::OAuthEncoding
