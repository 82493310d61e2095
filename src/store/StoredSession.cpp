// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoredSession.h"

#include "core/Json.h"
#include "store/WipedBytes.h"

#include <QJsonDocument>

#include <utility>

namespace vantrel {

namespace {

// Holds a history item as a light copy without its texts beside the JSON bytes of the whole, which
// item() decodes anew at each call. The bytes are either encoded for this item alone or, through
// slice(), a stretch of a larger plaintext shared by pointer. The shared Data keeps that pointer,
// so the view stays valid as long as a session uses it.
Result<DictationHistoryItem> decoded(QByteArrayView form) {
    QJsonParseError parseError{};
    // A view of the bytes, not a copy of them.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(form.data(), form.size()), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error::failure(QStringLiteral("The stored data could not be read."),
                              QStringLiteral("history: ") + parseError.errorString());
    return json::decode<DictationHistoryItem>([&] {
        return DictationHistoryItem::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
    });
}

QByteArray encoded(const DictationHistoryItem& item) {
    return QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
}

DictationHistoryItem withoutTexts(const DictationHistoryItem& whole) {
    // Clears a copy, so the constructor can still count the versions of the item it was given.
    DictationHistoryItem item = whole;
    item.transcriptText.clear();
    item.versions.clear();
    return item;
}

} // namespace

StoredSession::StoredSession(const DictationHistoryItem& item)
    : StoredSession(item, wipedWhenReleased(encoded(item)), {}) {}

// A null `form`: all of `bytes`.
StoredSession::StoredSession(DictationHistoryItem item, std::shared_ptr<const QByteArray> bytes, QByteArrayView form)
    : m_data(std::make_shared<const Data>(
          Data{withoutTexts(item), item.versions.size(), bytes, form.isNull() ? QByteArrayView(*bytes) : form})) {}

// The form has to lie inside the plaintext, the only bytes kept alive; a stretch that does not
// decode gives the error and no session.
Result<StoredSession> StoredSession::slice(const std::shared_ptr<const QByteArray>& plaintext, QByteArrayView form) {
    Result<DictationHistoryItem> item = decoded(form);
    if (!item)
        return item.error();
    return StoredSession(std::move(item).value(), plaintext, form);
}

Result<DictationHistoryItem> StoredSession::item() const { return decoded(form()); }

} // namespace vantrel
