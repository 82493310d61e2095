// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary text, as any program of the desktop may open it as a "vantrel:" link, to the sign-in
// callback parser, and holds it to what the sign-in relies on: only links addressed to the sign-in are read,
// the values it finds are never empty, they survive being written into a callback again, and a code is
// taken exactly when one was found.

#include "evidence/SignInCallback.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

QString rebuilt(const vantrel::SignInCallback::Contents& contents) {
    QString link = QString(vantrel::SignInCallback::redirectUri);
    QChar separator = QLatin1Char('?');
    for (const auto& [name, value] :
         {std::pair{"state", contents.state}, std::pair{"code", contents.code}, std::pair{"error", contents.error}}) {
        if (!value)
            continue;
        link +=
            separator + QLatin1String(name) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(*value));
        separator = QLatin1Char('&');
    }
    return link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<vantrel::SignInCallback::Contents> contents = vantrel::SignInCallback::parse(link);
    if (!contents)
        return 0;
    if (!vantrel::SignInCallback::isAddressedToSignIn(link))
        std::abort();
    for (const std::optional<QString>& value : {contents->state, contents->code, contents->error})
        if (value && value->isEmpty())
            std::abort();
    if (vantrel::SignInCallback::parse(rebuilt(*contents)) != contents)
        std::abort();
    const vantrel::Result<QString> code = vantrel::SignInCallback::authorizationCode(*contents);
    if (code.ok() != contents->code.has_value() || (code.ok() && code.value() != *contents->code))
        std::abort();
    return 0;
}
