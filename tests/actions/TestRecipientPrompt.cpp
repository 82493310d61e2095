// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/RecipientPrompt.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

namespace {

// Feeds hand-written model replies and a small sample letter to RecipientPrompt and compares the
// outcome with expected text. The builders assemble the letter and the reply,
// RecipientPrompt::parse checks one against the other, and described() flattens the result so that
// one string comparison covers referrer, patient and copies. Each table-driven test reads its rows
// from the function of the same name ending in _data, so column names and types must agree with
// the QFETCH lines. Profiles get the title Dr and, unless a test passes another practice, Harbour
// Cardiology; rows about the user's own identity depend on these defaults.
ClinicianProfile profileNamed(const QString& name, const QString& practice = u"Harbour Cardiology"_s) {
    ClinicianProfile profile;
    profile.title = u"Dr"_s;
    profile.name = name;
    profile.practiceName = practice;
    return profile;
}

/// A referral letter with the given letterhead and signature lines.
QString letter(const QString& letterhead = u"City Heart Clinic"_s, const QString& signature = u"Dr J Jones"_s) {
    // The rows rely on these exact spellings: "Dr J Jones" has no full stop, the greeting holds
    // only "Dr Wu", and "Dr A. Other" follows CC. Changing a word here can turn an expected
    // rejection into a match. The signature may span several lines, which is how rows add job
    // titles or a second CC line.
    return letterhead +
           u"\n12 Main Street\n\nDear Dr Wu,\n\nRE: Mrs Mary Smith, DOB 01/02/1970\nMobile 0412 345 678\n\n"
           u"Thank you for seeing Mary about her palpitations.\n\nKind regards,\n\n"_s +
           signature + u"\n\nCC: Dr A. Other"_s;
}

// Adds only the outer braces. The fields are raw JSON text, so the caller supplies the quotes and
// commas.
QString reply(const QString& fields) { return u"{"_s + fields + u"}"_s; }

/// "referrer=name|role|practice|evidence; patient=name|dob|mobile; cc=a;b", "-" for what is absent.
QString described(const std::optional<DetectedCorrespondence>& found) {
    // An absent result reads "none", while a present but empty one would read "referrer=-;
    // patient=-; cc=". The rows therefore also check that parse returns nothing at all when no
    // part survives.
    if (!found)
        return u"none"_s;
    QString referrer = u"-"_s;
    // A missing practice prints as "-" but empty evidence prints as nothing, so such a referrer
    // ends in a bare bar: "Dr J Jones|other|-|".
    if (const auto& r = found->referrer)
        referrer = QStringList{r->name, rawValue(r->role), r->practice.value_or(u"-"_s), r->evidence}.join('|'_L1);
    QString patient = u"-"_s;
    if (const auto& p = found->patient)
        patient = QStringList{p->name, p->dob, p->mobile}.join('|'_L1);
    // One arg() call with three values fills the markers in a single pass, so a "%2" inside a name
    // would stay as it is; chained calls would replace it.
    return u"referrer=%1; patient=%2; cc=%3"_s.arg(referrer, patient, found->cc.join(';'_L1));
}

} // namespace

class TestRecipientPrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void promptMatchesTheGolden() {
        QFile golden(test::fixturePath(u"actions/recipient-prompt.txt"_s));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // The whole prompt is compared, line breaks included, so an intended change of wording
        // needs the golden file changed with it.
        QCOMPARE(RecipientPrompt::prompt(profileNamed(u"Sam Wu"_s)), QString::fromUtf8(golden.readAll()));
    }

    void promptLeavesBlankIdentityPartsOut() {
        // The padding is the point of the test: name and specialty must come out trimmed, and a
        // practice of two spaces must leave no stray comma or gap before the full stop.
        ClinicianProfile profile = profileNamed(u" Sam Wu "_s, u"  "_s);
        profile.specialty = u" Cardiologist "_s;
        const QString prompt = RecipientPrompt::prompt(profile);
        QVERIFY(prompt.startsWith(u"You are assisting Dr Sam Wu, Cardiologist.\n\n"_s));
        QVERIFY(prompt.contains(u"Any name matching you (Dr Sam Wu) or your practice"_s));
    }

    void parseChecksEveryNameAgainstTheLetter_data() {
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");

        const QString patient =
            uR"("patient_name": "Mrs Mary Smith", "patient_dob": "01/02/1970", "patient_mobile": "0412 345 678")"_s;
        // The name has a full stop the letter lacks, and practice and evidence have outer spaces.
        // The expected text keeps the name as the model wrote it but has the other two trimmed.
        const QString jones =
            uR"("found": true, "name": "Dr J. Jones", "role": "specialist", "practice": " City Heart Clinic ", "evidence": " Dr J Jones ")"_s;
        const QString full = u"referrer=Dr J. Jones|specialist|City Heart Clinic|Dr J Jones; "
                             u"patient=Mrs Mary Smith|01/02/1970|0412 345 678; cc=Dr A. Other"_s;

        QTest::newRow("prose and a code fence around the object")
            << u"Sam Wu"_s << letter()
            << u"Here is what I found:\n```json\n"_s + reply(jones + ", " + patient + uR"(, "cc": ["Dr A. Other"])"_s) +
                   u"\n```"_s
            << full;
        QTest::newRow("empty object") << u"Sam Wu"_s << letter() << u"{}"_s << u"none"_s;
        // A patient who is in the letter does not rescue a reply without "found"; with "found":
        // false the same patient is kept, as a later row shows.
        QTest::newRow("no found key") << u"Sam Wu"_s << letter() << reply(patient) << u"none"_s;
        QTest::newRow("found of the wrong type")
            << u"Sam Wu"_s << letter() << reply(uR"("found": "yes", )"_s + patient) << u"none"_s;
        // One entry of the wrong type voids the whole reply, even the valid "Dr A. Other" before
        // it. A string that merely is not in the letter is dropped on its own instead.
        QTest::newRow("a copy entry that is not a string")
            << u"Sam Wu"_s << letter() << reply(uR"("found": false, "cc": ["Dr A. Other", 3])"_s) << u"none"_s;
        QTest::newRow("no braces at all") << u"Sam Wu"_s << letter() << u"found: Dr J Jones"_s << u"none"_s;
        // Both braces exist, but "}" is at index 0 and "{" at index 2, so there is no object
        // between them to cut out.
        QTest::newRow("closing brace before the opening one") << u"Sam Wu"_s << letter() << u"} {"_s << u"none"_s;
        QTest::newRow("null keys read as missing")
            << u"Sam Wu"_s << letter()
            << reply(
                   uR"("found": true, "name": "Dr J Jones", "role": null, "practice": null, "evidence": null, "cc": null)"_s)
            << u"referrer=Dr J Jones|other|-|; patient=-; cc="_s;
        QTest::newRow("not found, but a patient in the letter")
            << u"Sam Wu"_s << letter() << reply(uR"("found": false, )"_s + patient)
            << u"referrer=-; patient=Mrs Mary Smith|01/02/1970|0412 345 678; cc="_s;
        QTest::newRow("the user's surname in the name")
            << u"Alex Jones"_s << letter() << reply(jones + ", " + patient)
            << u"referrer=-; patient=Mrs Mary Smith|01/02/1970|0412 345 678; cc="_s;
        // The letter does hold this name, so only the likeness to the profile's "Harbour
        // Cardiology", which is contained in the longer name, can reject it.
        QTest::newRow("the user's practice in the name")
            << u"Sam Wu"_s << letter(u"Harbour Cardiology Group"_s, u"Harbour Cardiology Group"_s)
            << reply(uR"("found": true, "name": "Harbour Cardiology Group")"_s) << u"none"_s;
        // Li is also the user's surname, but two letters are too few to count as a match, so Dr
        // Amy Li stays the referrer.
        QTest::newRow("a two-letter surname of the user is no test")
            << u"Wei Li"_s << letter(u"City Heart Clinic"_s, u"Dr Amy Li"_s)
            << reply(uR"("found": true, "name": "Dr Amy Li", "role": "gp")"_s)
            << u"referrer=Dr Amy Li|gp|-|; patient=-; cc="_s;
        QTest::newRow("full stops and commas normalised away")
            << u"Sam Wu"_s << letter() << reply(uR"("found": true, "name": "Dr. J. Jones,", "role": "gp")"_s)
            << u"referrer=Dr. J. Jones,|gp|-|; patient=-; cc="_s;
        // "Dr Jonathan Jones" appears nowhere in the letter; "Jones" in the signature is enough.
        QTest::newRow("accepted through the surname alone")
            << u"Sam Wu"_s << letter() << reply(uR"("found": true, "name": "Dr Jonathan Jones", "role": "gp")"_s)
            << u"referrer=Dr Jonathan Jones|gp|-|; patient=-; cc="_s;
        // The greeting "Dear Dr Wu" holds the surname, yet two letters are too few to accept "Dr
        // Amy Wu" by. The profile is Sam Kim here so that a likeness to the user cannot be the
        // cause.
        QTest::newRow("a two-letter surname not in the letter")
            << u"Sam Kim"_s << letter() << reply(uR"("found": true, "name": "Dr Amy Wu", "role": "gp")"_s) << u"none"_s;
        QTest::newRow("a name the letter does not hold")
            << u"Sam Wu"_s << letter() << reply(uR"("found": true, "name": "Dr Peter Brown", )"_s + patient)
            << u"referrer=-; patient=Mrs Mary Smith|01/02/1970|0412 345 678; cc="_s;
        QTest::newRow("a blank name") << u"Sam Wu"_s << letter() << reply(uR"("found": true, "name": "   ")"_s)
                                      << u"none"_s;
        // The date is compared as text, so "1 Feb 1970" does not match "01/02/1970" and becomes
        // empty, while the patient is kept.
        QTest::newRow("a date of birth written otherwise than in the letter")
            << u"Sam Wu"_s << letter()
            << reply(uR"("found": false, "patient_name": " Mrs Mary Smith ", "patient_dob": "1 Feb 1970")"_s)
            << u"referrer=-; patient=Mrs Mary Smith||; cc="_s;
        QTest::newRow("copies not in the letter and blank ones dropped")
            << u"Sam Wu"_s << letter() << reply(uR"("found": false, "cc": [" Dr A. Other ", "Dr Not Mentioned", ""])"_s)
            << u"referrer=-; patient=-; cc=Dr A. Other"_s;
        QTest::newRow("everything rejected")
            << u"Sam Wu"_s << letter()
            << reply(
                   uR"("found": true, "name": "Dr Sam Wu", "patient_name": "Mr Nobody", "cc": ["Dr Not Mentioned"])"_s)
            << u"none"_s;
        // The check against the user's own name applies to the referrer, not to copies, and
        // duplicates are not merged. The extra CC line puts the name into the letter.
        QTest::newRow("the user named as a copy is kept")
            << u"Sam Wu"_s << letter(u"City Heart Clinic"_s, u"Dr J Jones\nCC: Dr Sam Wu"_s)
            << reply(uR"("found": false, "cc": ["Dr Sam Wu", "Dr Sam Wu"])"_s)
            << u"referrer=-; patient=-; cc=Dr Sam Wu;Dr Sam Wu"_s;
    }

    void parseChecksEveryNameAgainstTheLetter() {
        QFETCH(QString, profileName);
        QFETCH(QString, excerpt);
        // Hides the reply() helper in this function; the row already holds the finished reply.
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        const auto found = RecipientPrompt::parse(reply, excerpt, profileNamed(profileName));
        QCOMPARE(described(found), expected);
        // described() leaves the source out, so it is checked separately.
        if (found && found->referrer)
            QCOMPARE(found->referrer->source, CorrespondenceRecipient::Source::document);
    }

    void letterWordingCorrectsTheRole_data() {
        QTest::addColumn<QString>("letterhead");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("modelRole");
        QTest::addColumn<QString>("expected");
        QTest::newRow("family medicine letterhead, no specialist marker")
            << u"Harbour Family Medicine"_s << u"Dr J Jones"_s << u"specialist"_s << u"gp"_s;
        QTest::newRow("a cardiologist, no practice phrase")
            << u"City Heart Clinic"_s << u"Dr J Jones\nCardiologist"_s << u"gp"_s << u"specialist"_s;
        // The college letters outweigh "Consultant physician", whereas in the next row "Medical
        // Centre" and "Consultant" cancel out and the model's role stands.
        QTest::newRow("a college of general practice settles it")
            << u"City Heart Clinic"_s << u"Dr J Jones FRACGP\nConsultant physician"_s << u"other"_s << u"gp"_s;
        QTest::newRow("both kinds of wording keep the model's role")
            << u"Harbour Medical Centre"_s << u"Dr J Jones\nConsultant"_s << u"specialist"_s << u"specialist"_s;
        QTest::newRow("no wording either way keeps the model's role")
            << u"City Heart Clinic"_s << u"Dr J Jones"_s << u"other"_s << u"other"_s;
        // Role values are case-sensitive: "GP" is unknown and becomes "other", and this letter has
        // no wording that would correct it.
        QTest::newRow("a role in capitals is not read")
            << u"City Heart Clinic"_s << u"Dr J Jones"_s << u"GP"_s << u"other"_s;
        QTest::newRow("a practice phrase split over a line break")
            << u"Harbour General\nPractice"_s << u"Dr J Jones"_s << u"other"_s << u"gp"_s;
    }

    void letterWordingCorrectsTheRole() {
        QFETCH(QString, letterhead);
        QFETCH(QString, signature);
        QFETCH(QString, modelRole);
        QFETCH(QString, expected);
        const auto found =
            RecipientPrompt::parse(reply(uR"("found": true, "name": "Dr J Jones", "role": "%1")"_s.arg(modelRole)),
                                   letter(letterhead, signature), profileNamed(u"Sam Wu"_s));
        QVERIFY(found && found->referrer);
        QCOMPARE(rawValue(found->referrer->role), expected);
    }
};

QTEST_GUILESS_MAIN(TestRecipientPrompt)
#include "TestRecipientPrompt.moc"
