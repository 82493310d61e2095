// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the JSON coding that every store runs on load and save.
#include "core/Json.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>

using namespace vantrel;

// Times the parsing of 20,000 records from compact JSON text held in memory and the reading of
// three fields of each, and returns 1 when the decode reports an error, so that a script can tell
// a failed run.
int main() {
    constexpr int count = 20000;
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        QJsonObject object{{"id", json::uuidText(QUuid::createUuid())},
                           {"title", QStringLiteral("Enhanced")},
                           {"body", QString(400, QLatin1Char('x'))},
                           {"createdAt", json::referenceDate(QDateTime::currentDateTimeUtc())}};
        array.append(object);
    }
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);

    // The clock starts once the records are built and serialised, so only the parse and the field
    // reads count.
    QElapsedTimer timer;
    timer.start();
    const auto decoded = json::decode<qsizetype>([&] {
        const QJsonArray parsed = QJsonDocument::fromJson(text).array();
        qsizetype total = 0;
        for (const QJsonValue& value : parsed) {
            json::ObjectReader reader(value);
            total += reader.string(QStringLiteral("body")).size();
            (void)reader.uuid(QStringLiteral("id"));
            (void)reader.referenceDate(QStringLiteral("createdAt"));
        }
        // The sum makes the result depend on the strings read: 20,000 bodies of 400 characters
        // give 8,000,000.
        return total;
    });
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("json decode: %d records (%.1f MiB) in %.1f ms, %.0f records/s%s\n", count,
                static_cast<double>(text.size()) / (1024.0 * 1024.0), ms, count / (ms / 1000.0),
                decoded.ok() ? "" : " (FAILED)");
    return decoded.ok() ? 0 : 1;
}
