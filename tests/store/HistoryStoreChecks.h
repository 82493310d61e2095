// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DictationHistoryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTest>

#include <cmath>

namespace vantrel::test {

/// The titles of the store's items, in its order.
inline QStringList titles(const DictationHistoryStore& store) {
    QStringList result;
    for (const DictationHistoryItem& item : store.headers())
        result.append(item.title);
    return result;
}

/// Every session of the store decoded, in its order; one that does not decode fails the test.
inline QList<DictationHistoryItem> items(const DictationHistoryStore& store) {
    QList<DictationHistoryItem> decoded;
    for (qsizetype row = 0; row < store.size(); ++row) {
        Result<DictationHistoryItem> item = store.item(row);
        if (!item) {
            QTest::qFail(qPrintable(item.error().detail), __FILE__, __LINE__);
            break;
        }
        decoded.append(std::move(item).value());
    }
    return decoded;
}

/// The history file's plaintext for `items`, made apart from the store: the compact JSON array of the items.
inline QByteArray historyJson(const QList<DictationHistoryItem>& items) {
    QJsonArray array;
    for (const DictationHistoryItem& item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

/// `item` with a version, metrics and a patient: every optional part of an item filled.
inline DictationHistoryItem withEveryPart(DictationHistoryItem item) {
    item.versions.append(TranscriptVersion{QUuid::createUuid(), QStringLiteral("Enhanced"), QStringLiteral("Note"),
                                           QStringLiteral("model"), item.createdAt, std::nullopt});
    SessionMetrics metrics;
    metrics.speakerCount = 2;
    metrics.privacyMetrics = PrivacyMetrics{1.5, 0.5, 2, true, 3, 4, 1};
    item.metrics = metrics;
    item.patient = PatientIdentity{QStringLiteral("Jane Smith"), QStringLiteral("01/01/1980"), {}, {}};
    return item;
}

/// `item` with a duration that is not a number, which is written as null and which reading refuses: a
/// session whose form does not decode.
inline DictationHistoryItem withUndecodableMetrics(DictationHistoryItem item) {
    item.metrics = SessionMetrics();
    item.metrics->privacyMetrics = PrivacyMetrics{std::nan(""), 0, 0, false, 0, 0, 0};
    return item;
}

/// Waits until the store has opened its file and every save it was asked for has reported back.
inline void settle(const DictationHistoryStore& store) {
    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading() && !store.isSaving(); }, 60000));
}

} // namespace vantrel::test
