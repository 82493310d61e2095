// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/PatientIdentity.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

// Checks the matching key made from a patient's name and date of birth, the surname word that goes
// into it, and the "RE:" line shown for the patient. The key is a lower-case surname, a bar and
// the digits of the date, and is absent when either half is too weak. The display line keeps the
// text as typed apart from outer spaces.
class TestPatientIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty expected key stands for no key at all, because the test turns an absent value into
    // an empty string.
    void patientKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dob");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "Anna Quellan"
                               << "12/03/1975"
                               << "quellan|12031975";
        QTest::newRow("title and punctuation") << "Dr. Anna Quellan"
                                               << "12/03/1975"
                                               << "quellan|12031975";
        QTest::newRow("upper case, trailing spaces") << "ANNA QUELLAN  "
                                                     << "12/03/1975"
                                                     << "quellan|12031975";
        // The digits are 12375, five of them, which is too few for a key. The next row has 131975,
        // and six are enough.
        QTest::newRow("five digits") << "Anna Quellan"
                                     << "12/3/75"
                                     << "";
        QTest::newRow("six digits") << "Anna Quellan"
                                    << "1/3/1975"
                                    << "quellan|131975";
        // The last word is taken whatever the comma suggests, so a name written surname first is
        // keyed by the given name.
        QTest::newRow("last word wins") << "Quellan, Anna"
                                        << "1/3/1975"
                                        << "anna|131975";
        QTest::newRow("hyphen stays") << "Rosa-Lin Ostrova-Quellan"
                                      << "1/3/1975"
                                      << "ostrova-quellan|131975";
        // The apostrophe parts "O" from "Quellan", while the hyphen in the row above does not part
        // words.
        QTest::newRow("apostrophe splits") << "Sean O'Quellan"
                                           << "1/3/1975"
                                           << "quellan|131975";
        QTest::newRow("titles only") << "Dr Mr"
                                     << "1/3/1975"
                                     << "";
        QTest::newRow("one-letter last word") << "Anna Q"
                                              << "1/3/1975"
                                              << "";
        // Digits are kept in the order written, so this date gives 19750312 where 12/03/1975 gives
        // 12031975: one birthday, two keys.
        QTest::newRow("letters in the date are skipped") << "Anna Quellan"
                                                         << "DOB 1975-03-12"
                                                         << "quellan|19750312";
    }

    void patientKey() {
        QFETCH(QString, name);
        QFETCH(QString, dob);
        QFETCH(QString, key);
        const PatientIdentity patient{name, dob, {}, {}};
        QCOMPARE(patient.patientKey().value_or(QString()), key);
    }

    void lastNameTokenOfTitlesOnlyIsAbsent() {
        QVERIFY(!PatientIdentity::lastNameToken(QStringLiteral("Dr Mr")));
        // A single letter is still a surname word here. It is patientKey that turns it down, as
        // the "one-letter last word" row shows.
        QCOMPARE(PatientIdentity::lastNameToken(QStringLiteral("Anna Q")).value_or(QString()), QStringLiteral("q"));
    }

    void displayLine_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dob");
        QTest::addColumn<QString>("line");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "RE: ";
        // The comma belongs to the date part, so it appears even when no name stands before it.
        QTest::newRow("date only") << ""
                                   << "1/3/1975"
                                   << "RE: , DOB 1/3/1975";
        // Only the ends are trimmed. The two spaces inside the name stay, and the date is copied
        // without being read as a date.
        QTest::newRow("inner spaces kept") << "  Anna  Quellan "
                                           << " 1 3 1975 "
                                           << "RE: Anna  Quellan, DOB 1 3 1975";
    }

    void displayLine() {
        QFETCH(QString, name);
        QFETCH(QString, dob);
        QFETCH(QString, line);
        QCOMPARE((PatientIdentity{name, dob, {}, {}}.displayLine()), line);
    }
};

QTEST_GUILESS_MAIN(TestPatientIdentity)
#include "TestPatientIdentity.moc"
