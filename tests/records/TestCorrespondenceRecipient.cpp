// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Json.h"
#include "records/CorrespondenceRecipient.h"

#include <QJsonDocument>
#include <QTest>

using namespace vantrel;

namespace {

// Builds recipients and checks four sides of the record: the name shown with a role, the greeting
// line, equality, and the JSON form. Each table-driven check is a pair of slots: the one ending in
// _data fills rows, and Qt Test runs its partner once per row, which fetches the columns by name.
// The JSON checks go both ways: a good record must come back equal, and a record with one key
// spoiled must fail to decode. Tests share no state, since each builds its own recipients here.
CorrespondenceRecipient named(const QString& name,
                              CorrespondenceRecipient::Role role = CorrespondenceRecipient::Role::other) {
    // A fresh id on each call makes two recipients with the same name unequal. Practice is left
    // absent, so a test that needs one sets it afterwards.
    return {QUuid::createUuid(), name, role, std::nullopt, {}, CorrespondenceRecipient::Source::document};
}

} // namespace

class TestCorrespondenceRecipient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Roles pass through the table as int, so the enum needs no meta-type registration; the test
    // casts them back.
    void displayNameNamesTheRole_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("expected");
        using Role = CorrespondenceRecipient::Role;
        QTest::newRow("gp") << int(Role::gp) << "John Jones (GP)";
        QTest::newRow("specialist") << int(Role::specialist) << "John Jones (Specialist)";
        // This role adds no suffix, not even empty brackets.
        QTest::newRow("other") << int(Role::other) << "John Jones";
    }

    void displayNameNamesTheRole() {
        QFETCH(int, role);
        QFETCH(QString, expected);
        QCOMPARE(named(QStringLiteral("John Jones"), CorrespondenceRecipient::Role(role)).displayName(), expected);
    }

    // The rule these rows pin: when the first word is a known title, the greeting is that title as
    // written plus the last word left once trailing credentials are dropped. Otherwise the whole
    // name is used.
    void salutationUsesTitleAndSurname_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title and surname") << "Dr John Jones"
                                           << "Dear Dr Jones,";
        // Empty pieces between spaces do not count as words: the words are Dr., Mary, Anne and
        // Jones, so the result is "Dr." and "Jones", with the full stop kept.
        QTest::newRow("runs of spaces, title with full stop") << "  Dr.   Mary   Anne  Jones "
                                                              << "Dear Dr. Jones,";
        QTest::newRow("title in capitals written as given") << "PROF Kim"
                                                            << "Dear PROF Kim,";
        QTest::newRow("associate professor abbreviated") << "A/Prof Sam Wu"
                                                         << "Dear A/Prof Wu,";
        // "Associate" is the first word and is not a title, so "Professor" behind it is not looked
        // at and the full name stays.
        QTest::newRow("associate is no title") << "Associate Professor Sam Wu"
                                               << "Dear Associate Professor Sam Wu,";
        QTest::newRow("no title") << "John Jones"
                                  << "Dear John Jones,";
        // With no word after the title there is no surname to pick, so the name is used as it
        // stands.
        QTest::newRow("title alone") << "Dr"
                                     << "Dear Dr,";
        QTest::newRow("empty") << ""
                               << "Dear ,";
        // Only spaces part words here. "Dr\tJohn" counts as one word, which is no title, so the
        // name is kept whole with its tab.
        QTest::newRow("tab after the title") << "Dr\tJohn Jones"
                                             << "Dear Dr\tJohn Jones,";
        QTest::newRow("fellowship after the name") << "Dr John Jones FRACP"
                                                   << "Dear Dr Jones,";
        // Both the commas and the credentials go: "Wu," must give "Wu", not "Wu,".
        QTest::newRow("credentials set off by commas") << "Dr Sam Wu, MBBS, FRACP"
                                                       << "Dear Dr Wu,";
        QTest::newRow("degrees with full stops, any case") << "Ms Ana Lee M.B.B.S. PhD"
                                                           << "Dear Ms Lee,";
        // Dropping the credential would leave no surname, so it is kept.
        QTest::newRow("title and a credential only") << "Dr FRACP"
                                                     << "Dear Dr FRACP,";
        // Credentials are dropped only after a title; without one the name is not taken apart.
        QTest::newRow("credential-like word without a title") << "Jones FRACP"
                                                              << "Dear Jones FRACP,";
    }

    void salutationUsesTitleAndSurname() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(named(name).salutation(), expected);
    }

    // The copy is equal until its id alone changes, which shows that equality compares the id as
    // well as the visible fields.
    void equalityCoversTheId() {
        const CorrespondenceRecipient first = named(QStringLiteral("Dr Lee"));
        CorrespondenceRecipient second = first;
        QCOMPARE(second, first);
        second.id = QUuid::createUuid();
        QVERIFY(second != first);
    }

    void roundTripsThroughItsCodedForm_data() {
        QTest::addColumn<bool>("withPractice");
        QTest::newRow("with practice") << true;
        QTest::newRow("without practice") << false;
    }

    void roundTripsThroughItsCodedForm() {
        QFETCH(bool, withPractice);
        CorrespondenceRecipient recipient = named(QStringLiteral("Dr John Jones"), CorrespondenceRecipient::Role::gp);
        recipient.evidence = QStringLiteral("Yours sincerely, Dr John Jones");
        if (withPractice)
            recipient.practice = QStringLiteral("City Heart Clinic");
        const QJsonObject coded = recipient.toJson();
        // An absent practice leaves its key out altogether; it is not written as null.
        QCOMPARE(coded.contains(QStringLiteral("practice")), withPractice);
        QCOMPARE(coded.value(QStringLiteral("role")).toString(), QStringLiteral("gp"));
        QCOMPARE(coded.value(QStringLiteral("source")).toString(), QStringLiteral("document"));
        QCOMPARE(CorrespondenceRecipient::fromJson(coded), recipient);
    }

    // Each row spoils one key of a good record. Role and source must match a known text exactly,
    // including case, and the id must be a readable UUID.
    void rejectsUnreadableRecords_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed
        QTest::newRow("unknown role") << "role" << QJsonValue(QStringLiteral("nurse"));
        QTest::newRow("role in capitals") << "role" << QJsonValue(QStringLiteral("GP"));
        QTest::newRow("unknown source") << "source" << QJsonValue(QStringLiteral("email"));
        QTest::newRow("no evidence") << "evidence" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("id not a UUID") << "id" << QJsonValue(QStringLiteral("recipient-1"));
        QTest::newRow("name a number") << "name" << QJsonValue(7);
        // Practice may be absent, but a value of the wrong type is an error and is not read as
        // absent.
        QTest::newRow("practice a number") << "practice" << QJsonValue(7);
    }

    void rejectsUnreadableRecords() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // Starting from a record that encodes well means the changed key is the only reason for
        // decoding to fail.
        QJsonObject coded = named(QStringLiteral("Dr Lee")).toJson();
        if (value.isUndefined())
            coded.remove(key);
        else
            coded.insert(key, value);
        // fromJson gives back a plain recipient, so decode runs it inside a callable and turns a
        // failure into a Result that can be tested.
        const Result<CorrespondenceRecipient> decoded =
            json::decode<CorrespondenceRecipient>([&] { return CorrespondenceRecipient::fromJson(coded); });
        QVERIFY(!decoded.ok());
    }
};

QTEST_GUILESS_MAIN(TestCorrespondenceRecipient)
#include "TestCorrespondenceRecipient.moc"
