// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DictationHistoryItem.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QUuid>

namespace vantrel::bench {

/// A clinical-sounding text of `count` words, varied by `seed`.
inline QString words(int count, int seed) {
    static const QStringList vocabulary{"patient",  "reports",    "chest", "pain", "since", "Tuesday", "denies",
                                        "dyspnoea", "metoprolol", "50",    "mg",   "twice", "daily",   "review"};
    QStringList text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(vocabulary[(i * 7 + seed) % vocabulary.size()]);
    return text.join(u' ');
}

/// `sessions` saved sessions of `wordsPerSession` words, newest first, a minute apart, among 300 patients.
inline QList<DictationHistoryItem> generatedHistory(int sessions, int wordsPerSession) {
    QList<DictationHistoryItem> items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < sessions; ++i) {
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Session %1").arg(i);
        item.transcriptText = words(wordsPerSession, i);
        item.createdAt = now.addSecs(-60 * i);
        item.updatedAt = item.createdAt;
        item.patientKey = QStringLiteral("patient|%1").arg(i % 300);
        items.append(item);
    }
    return items;
}

/// The history file's plaintext for `items`: the compact JSON array of the items, as the history writes it.
inline QByteArray historyPlaintext(const QList<DictationHistoryItem>& items) {
    QJsonArray array;
    for (const DictationHistoryItem& item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace vantrel::bench
