// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Json.h"
#include "core/Settings.h"
#include "records/PromptPreset.h"
#include "records/TranscriptVersion.h"
#include "session/ModelPrepState.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Malformed text, or a top level that is not an object, aborts the run through qFatal. Broken test
// input therefore cannot pass for a decoding refusal in the rows that expect one.
QJsonObject parseObject(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("test JSON does not parse");
    return document.object();
}

// Runs T::fromJson inside json::decode and reduces a failed Result to nullopt. The error detail is
// dropped, so tests built on this can tell that a document was refused but not why.
template <class T>
std::optional<T> decodeObject(const QByteArray& text) {
    const Result<T> result = json::decode<T>([&] { return T::fromJson(parseObject(text)); });
    if (!result)
        return std::nullopt;
    return result.value();
}

QStringList sortedKeys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

const QUuid versionId = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));

// Both optional fields start out absent, so a test can add them one at a time. The quarter second
// is exact in binary and equals 250 ms, so it survives both a double and a millisecond clock
// unchanged.
TranscriptVersion sampleVersion() {
    return {versionId,
            QStringLiteral("Enhanced"),
            QStringLiteral("Body"),
            std::nullopt,
            json::fromReferenceSeconds(800000000.25),
            std::nullopt};
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot it is named after. The column names and types declared there must match the QFETCH
// calls.
class TestSessionRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each later row changes one key of the valid first document, so a wrong outcome points
    // straight at that key. Keep new rows to a single change as well.
    void presetDecoding_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("required keys only")
            << QByteArray(R"({"id":"p","title":"T","body":"B","tags":[],"isDefault":false})") << true;
        QTest::newRow("missing tags") << QByteArray(R"({"id":"p","title":"T","body":"B","isDefault":false})") << false;
        QTest::newRow("missing isDefault") << QByteArray(R"({"id":"p","title":"T","body":"B","tags":[]})") << false;
        QTest::newRow("null title") << QByteArray(R"({"id":"p","title":null,"body":"B","tags":[],"isDefault":false})")
                                    << false;
        QTest::newRow("string for isDefault")
            << QByteArray(R"({"id":"p","title":"T","body":"B","tags":[],"isDefault":"false"})") << false;
        QTest::newRow("number for title")
            << QByteArray(R"({"id":"p","title":7,"body":"B","tags":[],"isDefault":false})") << false;
        // 1.5 is a valid JSON number but not an integer. The preset must be refused, not accepted
        // with the version cut down to 1.
        QTest::newRow("fractional galleryVersion")
            << QByteArray(R"({"id":"p","title":"T","body":"B","tags":[],"isDefault":false,"galleryVersion":1.5})")
            << false;
        // Null in an optional key counts as absent, while null in a required key, as in the title
        // row above, is refused.
        QTest::newRow("null galleryVersion")
            << QByteArray(R"({"id":"p","title":"T","body":"B","tags":[],"isDefault":false,"galleryVersion":null})")
            << true;
        QTest::newRow("unknown key")
            << QByteArray(R"({"id":"p","title":"T","body":"B","tags":[],"isDefault":false,"colour":"red"})") << true;
    }

    void presetDecoding() {
        QFETCH(QByteArray, document);
        QFETCH(bool, decodes);
        QCOMPARE(decodeObject<PromptPreset>(document).has_value(), decodes);
    }

    // Seven keys go in and five come out: the unknown one is not carried along, and the null one
    // is omitted, not written back as null.
    void minimalPresetWritesExactlyItsRequiredKeys() {
        const std::optional<PromptPreset> preset = decodeObject<PromptPreset>(
            R"({"id":"p","title":"T","body":"B","tags":[],"isDefault":false,"colour":"red","galleryVersion":null})");
        QVERIFY(preset);
        QVERIFY(!preset->galleryVersion && !preset->description && !preset->allowsChunking);
        // An absent allowsChunking reads as false through this accessor.
        QVERIFY(!preset->chunkingAllowed());
        // The extra parentheses keep the commas of the braced list from being taken as macro
        // argument separators.
        QCOMPARE(sortedKeys(preset->toJson()), (QStringList{"body", "id", "isDefault", "tags", "title"}));
    }

    void fullPresetRoundTrips() {
        // The values are matched to fields by position, so reordering the members of PromptPreset
        // affects this list. The last value is 2^53 + 1, which a double cannot hold: passed
        // through one, it would come back as 9007199254740992 and the comparison below would fail.
        PromptPreset preset{QStringLiteral("gallery-soap"),
                            QStringLiteral("SOAP"),
                            QStringLiteral("Write a SOAP note."),
                            QStringLiteral("Structured"),
                            {QStringLiteral("soap"), QStringLiteral("gp")},
                            true,
                            true,
                            QStringLiteral("mlx-local"),
                            QStringLiteral("qwen"),
                            QStringLiteral("gallery"),
                            QStringLiteral("soap-v"),
                            9007199254740993LL};
        const QJsonObject object = preset.toJson();
        QCOMPARE(object.size(), 12);
        // Going through compact text instead of handing the object straight back also covers
        // number and string serialisation.
        const std::optional<PromptPreset> back =
            decodeObject<PromptPreset>(QJsonDocument(object).toJson(QJsonDocument::Compact));
        QVERIFY(back);
        QCOMPARE(*back, preset);
        QCOMPARE(qHash(*back), qHash(preset));
        PromptPreset reordered = preset;
        // Tag order is part of a preset's value, so the same two tags swapped make it unequal.
        reordered.tags = {QStringLiteral("gp"), QStringLiteral("soap")};
        QVERIFY(reordered != preset);
    }

    void storedLibraryWithOneBadPresetIsKeptAside() {
        QTemporaryDir folder;
        // The folder is declared before the settings, so it is destroyed after them and the file's
        // directory exists for as long as they do.
        Settings settings(folder.filePath(QStringLiteral("settings.ini")));
        const QList<PromptPreset> mine{{QStringLiteral("mine"),
                                        QStringLiteral("Mine"),
                                        QStringLiteral("B"),
                                        {},
                                        {},
                                        true,
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {}}};
        settings.writeJson(SettingsKeys::promptLibrary, PromptPreset::listToJson(mine));
        // Reading the intact list first shows that the key and decoder work, so the later failure
        // can only come from the damaged text.
        QCOMPARE(
            settings.readJsonList<QList<PromptPreset>>(SettingsKeys::promptLibrary, &PromptPreset::listFromJson, {})
                .value,
            mine);

        // The first entry is complete, while the second has nothing but an id. One bad entry makes
        // the whole list unreadable; the good one is not returned alone.
        const QByteArray damaged = R"([{"id":"mine","title":"Mine","body":"B","tags":[],"isDefault":true},{"id":"x"}])";
        settings.setValue(SettingsKeys::promptLibrary, QString::fromUtf8(damaged));
        // The spy has to exist before the read, since it records only signals emitted after its
        // construction.
        QSignalSpy reported(&settings, &Settings::listUnreadable);
        const auto read =
            settings.readJsonList<QList<PromptPreset>>(SettingsKeys::promptLibrary, &PromptPreset::listFromJson, {});
        QCOMPARE(read.status, Settings::StoredList<QList<PromptPreset>>::Status::unreadable);
        QCOMPARE(reported.size(), 1);
        // The failed read leaves the stored text in place and also puts an identical copy under
        // the key with the .unreadable suffix, so the user's presets can still be recovered.
        QCOMPARE(settings.stringValue(SettingsKeys::promptLibrary), QString::fromUtf8(damaged));
        QCOMPARE(settings.stringValue(QString(SettingsKeys::promptLibrary) + QStringLiteral(".unreadable")),
                 QString::fromUtf8(damaged));
    }

    void versionRoundTripAndKeys() {
        TranscriptVersion version = sampleVersion();
        QJsonObject object = version.toJson();
        QCOMPARE(sortedKeys(object), (QStringList{"body", "createdAt", "id", "title"}));
        // The id was parsed from lower case but is written in upper case. Decoding accepts either,
        // as the rows of versionDecoding_data show.
        QCOMPARE(object.value("id").toString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QCOMPARE(object.value("createdAt").toDouble(), 800000000.25);
        // With no kind set this is a note version; once kind is "command", the check further down
        // expects the opposite.
        QVERIFY(version.isNoteVersion());

        version.kind = QStringLiteral("command");
        version.modelId = QStringLiteral("Bedrock AU · claude-sonnet-4-6");
        object = version.toJson();
        QCOMPARE(object.value("kind").toString(), QStringLiteral("command"));
        const std::optional<TranscriptVersion> back =
            decodeObject<TranscriptVersion>(QJsonDocument(object).toJson(QJsonDocument::Compact));
        QVERIFY(back);
        QCOMPARE(*back, version);
        QVERIFY(!back->isNoteVersion());
        QCOMPARE(qHash(*back), qHash(version));
        // Equal values meet in a set; a changed field makes another element.
        TranscriptVersion other = version;
        other.kind.reset();
        QCOMPARE((QSet<TranscriptVersion>{version, *back, other}).size(), 2);
    }

    void versionDecoding_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("lower-case id accepted")
            << QByteArray(R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","title":"T","body":"B","createdAt":1})")
            << true;
        QTest::newRow("null kind")
            << QByteArray(
                   R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","body":"B","createdAt":1,"kind":null})")
            << true;
        QTest::newRow("missing createdAt")
            << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","body":"B"})") << false;
        QTest::newRow("text date")
            << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","body":"B","createdAt":"x"})")
            << false;
        QTest::newRow("id not a UUID") << QByteArray(R"({"id":"v1","title":"T","body":"B","createdAt":1})") << false;
    }

    void versionDecoding() {
        QFETCH(QByteArray, document);
        QFETCH(bool, decodes);
        QCOMPARE(decodeObject<TranscriptVersion>(document).has_value(), decodes);
    }

    void versionsDifferingOnlyInCreationDateDiffer() {
        TranscriptVersion later = sampleVersion();
        // One millisecond is the smallest step a QDateTime can hold, so equality may not round
        // creation dates to seconds.
        later.createdAt = later.createdAt.addMSecs(1);
        QVERIFY(later != sampleVersion());
        QCOMPARE(sampleVersion(), sampleVersion());
    }

    void prepStateEquality_data() {
        QTest::addColumn<ModelPrepState>("left");
        QTest::addColumn<ModelPrepState>("right");
        QTest::addColumn<bool>("equal");
        const QString label = QStringLiteral("Preparing speech model…");
        QTest::newRow("same fraction and label")
            << ModelPrepState::preparing(0.5, label) << ModelPrepState::preparing(0.5, label) << true;
        QTest::newRow("other label") << ModelPrepState::preparing(0.5, label)
                                     << ModelPrepState::preparing(0.5, QStringLiteral("Retrying…")) << false;
        // An unknown fraction is a different state from a known fraction of zero.
        QTest::newRow("absent fraction vs 0")
            << ModelPrepState::preparing(std::nullopt, label) << ModelPrepState::preparing(0.0, label) << false;
        QTest::newRow("both absent") << ModelPrepState::preparing(std::nullopt, label)
                                     << ModelPrepState::preparing(std::nullopt, label) << true;
        QTest::newRow("failed texts") << ModelPrepState::failed(QStringLiteral("a"))
                                      << ModelPrepState::failed(QStringLiteral("b")) << false;
        QTest::newRow("idle vs ready") << ModelPrepState::idle() << ModelPrepState::ready() << false;
        QTest::newRow("ready") << ModelPrepState::ready() << ModelPrepState::ready() << true;
        // The same text in two different states must not compare equal, so the state itself has to
        // take part in the comparison.
        QTest::newRow("failed vs preparing with same text")
            << ModelPrepState::failed(label) << ModelPrepState::preparing(std::nullopt, label) << false;
    }

    void prepStateEquality() {
        QFETCH(ModelPrepState, left);
        QFETCH(ModelPrepState, right);
        QFETCH(bool, equal);
        QCOMPARE(left == right, equal);
    }
};

// The guiless main needs no display. The moc include after it is required because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestSessionRecords)
#include "TestSessionRecords.moc"
