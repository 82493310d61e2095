// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Json.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QTest>

using namespace vantrel;

namespace {

// A small record in the stored records' style, enough to exercise every reader rule.
struct Sample {
    QUuid id;
    QString title;
    std::optional<QString> kind;
    std::optional<qint64> version;
    QDateTime createdAt;
    QStringList tags;

    static Sample read(const QJsonValue& value) {
        json::ObjectReader reader(value, QStringLiteral("Sample"));
        return {reader.uuid(QStringLiteral("id")),
                reader.string(QStringLiteral("title")),
                reader.optionalString(QStringLiteral("kind")),
                reader.optionalInteger(QStringLiteral("version")),
                reader.referenceDate(QStringLiteral("createdAt")),
                reader.stringList(QStringLiteral("tags"))};
    }

    QJsonObject write() const {
        QJsonObject object{{"id", json::uuidText(id)},
                           {"title", title},
                           {"createdAt", json::referenceDate(createdAt)},
                           {"tags", QJsonArray::fromStringList(tags)}};
        json::putOptional(object, QStringLiteral("kind"), kind);
        json::putOptional(object, QStringLiteral("version"), version);
        return object;
    }
};

Result<QList<Sample>> decodeSamples(const QByteArray& text) {
    return json::decode<QList<Sample>>(
        [&] { return json::readArray<Sample>(QJsonDocument::fromJson(text).array(), &Sample::read); });
}

const QByteArray validObject = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","createdAt":0,"tags":[]})";

QByteArray withField(const QByteArray& field) {
    QByteArray text = validObject;
    text.chop(1);
    return "[" + text + "," + field + "}]";
}

} // namespace

class TestJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void strictDecoding_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("all required keys") << "[" + validObject + "]" << true;
        QTest::newRow("unknown key ignored") << withField(R"("extra":{"x":1})") << true;
        QTest::newRow("null optional is absent") << withField(R"("kind":null)") << true;
        QTest::newRow("integer optional") << withField(R"("version":42)") << true;
        QTest::newRow("fractional integer") << withField(R"("version":4.5)") << false;
        QTest::newRow("optional of wrong type") << withField(R"("kind":3)") << false;
        QTest::newRow("missing required key")
            << QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","createdAt":0,"tags":[]}])") << false;
        QTest::newRow("null required key")
            << QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":null,"createdAt":0,"tags":[]}])")
            << false;
        QTest::newRow("number for a text")
            << QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":1,"createdAt":0,"tags":[]}])")
            << false;
        QTest::newRow("not a UUID")
            << QByteArray(R"([{"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","title":"T","createdAt":0,"tags":[]}])")
            << false;
        QTest::newRow("one bad element fails the list") << "[" + validObject + R"(,{"title":"T"}])" << false;
        QTest::newRow("non-string tag") << withField(R"("tags":["a",1])") << false;
    }
    void strictDecoding() {
        QFETCH(QByteArray, document);
        QFETCH(bool, decodes);
        const auto result = decodeSamples(document);
        QCOMPARE(result.ok(), decodes);
        if (!decodes)
            QVERIFY(!result.error().detail.isEmpty());
    }

    void writeLeavesAbsentOptionalsOutAndRoundTrips() {
        const Sample sample{QUuid::createUuid(),
                            QString(),
                            std::nullopt,
                            std::nullopt,
                            QDateTime::fromMSecsSinceEpoch(1765000000123, Qt::UTC),
                            {}};
        const QJsonObject written = sample.write();
        QCOMPARE(QStringList(written.keys()), QStringList({QStringLiteral("createdAt"), QStringLiteral("id"),
                                                           QStringLiteral("tags"), QStringLiteral("title")}));
        QCOMPARE(written.value(QStringLiteral("id")).toString(), json::uuidText(sample.id));
        QCOMPARE(written.value(QStringLiteral("id")).toString(),
                 written.value(QStringLiteral("id")).toString().toUpper());

        Sample full = sample;
        full.kind = QStringLiteral("command");
        full.version = 9007199254740993LL - 1;
        const Sample back = Sample::read(full.write());
        QCOMPARE(back.id, full.id);
        QCOMPARE(back.kind, full.kind);
        QCOMPARE(back.version, full.version);
        QCOMPARE(back.createdAt, full.createdAt);
    }

    void referenceDateIsSecondsSince2001() {
        QCOMPARE(json::fromReferenceSeconds(0).toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
        QCOMPARE(json::referenceDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)).toDouble(), 86400.0);
        QCOMPARE(json::fromReferenceSeconds(-0.5).toMSecsSinceEpoch(), 978307199500LL);
        // The milliseconds of a present-day date are written as they are, not as a neighbouring double.
        const QDateTime withMilliseconds = QDateTime::fromMSecsSinceEpoch(1837930745422LL, Qt::UTC);
        QCOMPARE(QJsonDocument(QJsonArray{json::referenceDate(withMilliseconds)}).toJson(QJsonDocument::Compact),
                 QByteArray("[859623545.422]"));
        QCOMPARE(json::fromReferenceSeconds(859623545.422), withMilliseconds);
        // A number far out of range stands for the bound instead of overflowing.
        QVERIFY(json::fromReferenceSeconds(1e300).isValid());
        QCOMPARE(json::fromReferenceSeconds(1e300), json::fromReferenceSeconds(1e11));
        QCOMPARE(json::fromReferenceSeconds(-1e300), json::fromReferenceSeconds(-1e11));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "TestJson.moc"
