// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Json.h"
#include "records/DictationHistoryItem.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vantrel;

namespace {

// Checks how history items and their session metrics are read from and written to JSON, including
// which keys may be missing and which make decoding fail. Test documents are built as text, parsed
// to an object and passed to the type's fromJson, with any failure reduced to an empty optional.
// Round trips run the other way first: toJson, compact text, then the same decoding path, ending
// in a comparison with the starting value.
template <class T>
std::optional<T> decodeText(const QByteArray& text) {
    // Text that does not parse yields an empty object, which SessionMetrics accepts. Rows expected
    // to decode must therefore be well-formed JSON, or their success proves nothing.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const Result<T> result = json::decode<T>([&] { return T::fromJson(document.object()); });
    if (!result)
        return std::nullopt;
    return result.value();
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Holds all seven privacy keys, ready to be set into a larger document as the value of
// "privacyMetrics".
const QByteArray privacyObject =
    R"({"totalSeconds":1.5,"fmSeconds":0.5,"fmChunkCount":2,"fmRanSuccessfully":true,"regexSpanCount":3,)"
    R"("entityCount":4,"drugSpanCount":1})";

// Starts from the keys an item must have and leaves the object open, so that more members can be
// added before the closing brace.
QByteArray itemWith(const QByteArray& extra) {
    QByteArray text = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","transcriptText":"x",)"
                      R"("versions":[],"createdAt":10,"updatedAt":20)";
    // The comma is added only with extra members, since a trailing comma would make the JSON
    // invalid.
    if (!extra.isEmpty())
        text += "," + extra;
    return text + "}";
}

} // namespace

class TestHistoryRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Metrics have no required keys, but a key that is present must have the right type.
    void metricsDecoding_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("null privacy metrics") << QByteArray(R"({"privacyMetrics":null})") << true;
        QTest::newRow("full privacy metrics") << QByteArray(R"({"privacyMetrics":)" + privacyObject + "}") << true;
        // Privacy metrics may be missing as a whole. Once the object is there, its own keys are
        // required, so leaving out entityCount fails all the metrics.
        QTest::newRow("privacy metrics without entityCount")
            << QByteArray(R"({"privacyMetrics":{"totalSeconds":1,"fmSeconds":0,"fmChunkCount":0,)"
                          R"("fmRanSuccessfully":false,"regexSpanCount":0,"drugSpanCount":0}})")
            << false;
        QTest::newRow("string speaker count") << QByteArray(R"({"speakerCount":"2"})") << false;
        // An integer field takes no fraction: 10.5 is refused, not cut to 10.
        QTest::newRow("fractional integer") << QByteArray(R"({"enhancementInputChars":10.5})") << false;
        // JSON does not tell 2 from 2.0, so a whole number must do for a double field.
        QTest::newRow("integral number for a double") << QByteArray(R"({"realtimeFactor":2})") << true;
        QTest::newRow("unknown key ignored") << QByteArray(R"({"gpu":"x"})") << true;
    }

    void metricsDecoding() {
        QFETCH(QByteArray, document);
        QFETCH(bool, decodes);
        QCOMPARE(decodeText<SessionMetrics>(document).has_value(), decodes);
    }

    void metricsWriteOnlyPresentFields() {
        // The unknown key is dropped on reading, so the result equals default metrics and writes
        // nothing back.
        const std::optional<SessionMetrics> empty = decodeText<SessionMetrics>(R"({"gpu":"x"})");
        QVERIFY(empty);
        QCOMPARE(*empty, SessionMetrics{});
        QVERIFY(empty->toJson().isEmpty());

        SessionMetrics speakers;
        speakers.speakerCount = 2;
        QCOMPARE(compact(speakers.toJson()), QByteArray(R"({"speakerCount":2})"));
    }

    void metricsRoundTripEveryField() {
        // The values fill the fields by position, so a field added or moved in SessionMetrics must
        // be matched here. The ninth value, 123456789012, is too large for 32 bits and shows that
        // the wider range survives JSON.
        SessionMetrics metrics{QStringLiteral("Debian GNU/Linux 12"),
                               QStringLiteral("Model X"),
                               QStringLiteral("nominal"),
                               QStringLiteral("FakeMic"),
                               1.25,
                               true,
                               350.0,
                               0.8,
                               123456789012LL,
                               42.5,
                               QStringLiteral("bedrock-au"),
                               QStringLiteral("Bedrock AU"),
                               QStringLiteral("soap"),
                               1200,
                               900,
                               7.5,
                               6.25,
                               PrivacyMetrics{1.5, 0.5, 2, true, 3, 4, 1},
                               0.75,
                               3.5,
                               2,
                               5400.0};
        const QJsonObject object = metrics.toJson();
        // One key for each of the 22 values above; the nested privacy metrics count as one. A
        // field that toJson leaves out shows up here.
        QCOMPARE(object.size(), 22);
        const std::optional<SessionMetrics> back = decodeText<SessionMetrics>(compact(object));
        QVERIFY(back);
        QCOMPARE(*back, metrics);

        // Changes one plain field and then one nested field, to show that equality notices both.
        SessionMetrics other = metrics;
        other.realtimeFactor = 0.81;
        QVERIFY(other != metrics);
        other = metrics;
        other.privacyMetrics->entityCount = 5;
        QVERIFY(other != metrics);
    }

    void itemDecoding_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("required keys") << itemWith({}) << true;
        // For these optional keys null reads the same as a missing key.
        QTest::newRow("null optionals") << itemWith(R"("metrics":null,"patient":null,"patientKey":null)") << true;
        // Written out in full because itemWith supplies updatedAt itself.
        QTest::newRow("missing updatedAt")
            << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","transcriptText":"x",)"
                          R"("versions":[],"createdAt":10})")
            << false;
        // The empty dob and mobile are acceptable; it is the missing address key that fails, and
        // with it the whole item.
        QTest::newRow("patient missing address") << itemWith(R"("patient":{"name":"A","dob":"","mobile":""})") << false;
        // The empty version list in the finished text is swapped for one with a broken entry. The
        // entry is not skipped: the item fails.
        QTest::newRow("bad version fails the item")
            << itemWith(R"("metrics":{})").replace(R"("versions":[])", R"("versions":[{"id":"x"}])") << false;
        // A number does not pass for a boolean, and an error inside optional metrics still fails
        // the item.
        QTest::newRow("wrongly typed metrics") << itemWith(R"("metrics":{"aneEngaged":1})") << false;
    }

    void itemDecoding() {
        QFETCH(QByteArray, document);
        QFETCH(bool, decodes);
        QCOMPARE(decodeText<DictationHistoryItem>(document).has_value(), decodes);
    }

    void itemRoundTrip() {
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("Knee pain");
        // The emoji lies outside the basic plane and takes two UTF-16 units in a QString, so it
        // tests the trip through UTF-8.
        item.transcriptText = QStringLiteral("Knee pain 😀 for two weeks");
        item.versions = {{QUuid::createUuid(), QStringLiteral("Enhanced"), QStringLiteral("Note"),
                          QStringLiteral("Bedrock AU"), json::fromReferenceSeconds(100.5), std::nullopt}};
        // An eighth of a second is exact both in binary and in milliseconds, so the times can be
        // compared for equality after the round trip.
        item.createdAt = json::fromReferenceSeconds(100.125);
        item.updatedAt = json::fromReferenceSeconds(200.5);
        // Metrics that are present but empty must come back as present, not as absent.
        item.metrics = SessionMetrics{};
        item.patient = PatientIdentity{QStringLiteral("Anna Quellan"), QStringLiteral("12/03/1975"), {}, {}};
        // The key is stored as a field of its own. Here it is "quellan|12031975".
        item.patientKey = item.patient->patientKey();

        const QJsonObject object = item.toJson();
        QCOMPARE(object.value("id").toString(), json::uuidText(item.id));
        QVERIFY(object.value("id").toString() == object.value("id").toString().toUpper());
        // A patient writes all four keys even though mobile and address are empty, which matches
        // the decoder's need for them.
        QCOMPARE(object.value("patient").toObject().keys().size(), 4);
        const std::optional<DictationHistoryItem> back = decodeText<DictationHistoryItem>(compact(object));
        QVERIFY(back);
        QCOMPARE(*back, item);

        // The same item without its optional parts: their keys must be missing from the object,
        // and reading it must leave them absent.
        DictationHistoryItem bare = item;
        bare.metrics.reset();
        bare.patient.reset();
        bare.patientKey.reset();
        const QJsonObject bareObject = bare.toJson();
        QVERIFY(!bareObject.contains("metrics") && !bareObject.contains("patient") &&
                !bareObject.contains("patientKey"));
        QCOMPARE(*decodeText<DictationHistoryItem>(compact(bareObject)), bare);
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecords)
#include "TestHistoryRecords.moc"
