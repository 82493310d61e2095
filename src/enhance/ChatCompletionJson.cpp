// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ChatCompletionJson.h"

#include <QByteArray>

namespace vantrel::chatjson {

QJsonDocument parse(QByteArrayView json) {
    static constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");
    // Qt's parser drops a raw byte order mark at the start of every string it decodes, so each one is handed
    // over as its escape instead. In valid JSON such bytes can only sit inside strings, except one before the
    // document, which is whitespace to us as to the parser.
    if (json.startsWith(byteOrderMark))
        json = json.sliced(byteOrderMark.size());
    QByteArray text = json.toByteArray();
    if (text.contains(byteOrderMark))
        text.replace(byteOrderMark, QByteArrayView("\\ufeff"));
    return QJsonDocument::fromJson(text);
}

bool isCutForLength(const QJsonObject& choice) {
    return choice.value(QLatin1String("finish_reason")).toString() == QLatin1String("length");
}

bool isWithheld(const QJsonObject& choice) {
    return choice.value(QLatin1String("finish_reason")).toString() == QLatin1String("content_filter");
}

} // namespace vantrel::chatjson
