// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/LetterAssembly.h"
#include "actions/PriorLetterExcerpt.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

namespace {

// Tests how a finished letter is put together and how an earlier letter is shortened.
// assembleLetter frames a body with date, addressee, salutation, patient line, signature and copy
// line, taken from the recipient, patient and profile that the helpers here supply; the table
// changes one or two of these at a time. priorLetterExcerpt is fed generated filler with sign-offs
// at known offsets, so the expected excerpt can be cut from the same text by position.
CorrespondenceRecipient recipient(const QString& name, std::optional<QString> practice) {
    return {QUuid::createUuid(), name, CorrespondenceRecipient::Role::specialist,
            std::move(practice), {},   CorrespondenceRecipient::Source::document};
}

// The name is stored without a title; the expected signature "Dr Sam Wu, FRACP" shows that
// signatureBlock() adds it and joins the post-nominals with a comma.
ClinicianProfile samWu() {
    ClinicianProfile profile;
    profile.name = u"Sam Wu"_s;
    profile.postNominals = u"FRACP"_s;
    profile.practiceName = u"Harbour Cardiology"_s;
    return profile;
}

/// `length` characters of filler, with `insertions` (offset, text) written over it at their offsets.
QString filler(qsizetype length, const QList<std::pair<qsizetype, QString>>& insertions = {}) {
    QString text;
    text.reserve(length);
    // The letter depends on the position, so a cut that is off by a few characters changes the
    // text. A run of plain letters also contains no sign-off by accident.
    for (qsizetype i = 0; i < length; ++i)
        text.append(QChar(char16_t(u'a' + i % 26)));
    // Overwrites as many characters as the words have, so the length and later offsets hold as
    // long as the words end within the text.
    for (const auto& [offset, words] : insertions)
        text.replace(offset, words.size(), words);
    return text;
}

// Stands in an excerpt where text was left out, and comes on top of the 6000 characters that are
// kept.
const QString joint = u"\n\n[\u2026]\n\n"_s;

} // namespace

class TestLetterAssembly : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exampleLetterMatchesTheGolden() {
        QFile golden(test::fixturePath(u"actions/example-letter.txt"_s));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(samWu().signatureBlock(), u"Dr Sam Wu, FRACP\nHarbour Cardiology"_s);
        // The body and the patient's name carry outer spaces and two of the three copies are
        // empty, so the golden also fixes what assembleLetter does with those.
        const QString letter = assembleLetter(u" Thank you for referring Mrs Jones. "_s,
                                              recipient(u"Dr John Jones"_s, u"City Heart Clinic"_s),
                                              PatientIdentity{u" Mrs Mary Jones "_s, u"17/02/1971"_s, {}, {}},
                                              {u"Dr A. Other"_s, QString(), u"  "_s}, samWu(), QDate(2026, 3, 5));
        QCOMPARE(letter, QString::fromUtf8(golden.readAll()));
    }

    void framesTheBodyFromStoredData_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<std::optional<QString>>("practice");
        QTest::addColumn<std::optional<PatientIdentity>>("patient");
        QTest::addColumn<QStringList>("cc");
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> noPractice;
        const std::optional<PatientIdentity> noPatient;
        const QString head = u"5 March 2026\n\nDr John Jones\n\nDear Dr Jones,\n\n"_s;
        const QString sign = u"Yours sincerely,\n\nDr Sam Wu, FRACP\nHarbour Cardiology"_s;

        // The head already ends in a blank line, so an empty body leaves four line breaks in a row
        // before the closing.
        QTest::newRow("blank body keeps an empty paragraph")
            << u" \n "_s << noPractice << noPatient << QStringList() << u"Sam Wu"_s << head + u"\n\n"_s + sign;
        QTest::newRow("empty practice gives a one-line addressee")
            << u"Body."_s << std::optional<QString>(QString()) << noPatient << QStringList() << u"Sam Wu"_s
            << head + u"Body.\n\n"_s + sign;
        // Unlike the empty practice above, a single space counts as a practice and is not trimmed:
        // the test for absence is emptiness, not blankness.
        QTest::newRow("a practice of one space is kept on its own line")
            << u"Body."_s << std::optional<QString>(u" "_s) << noPatient << QStringList() << u"Sam Wu"_s
            << u"5 March 2026\n\nDr John Jones\n \n\nDear Dr Jones,\n\nBody.\n\n"_s + sign;
        // The date of birth is present here, but without a name it is not enough for a patient
        // line.
        QTest::newRow("blank patient name gives no patient line")
            << u"Body."_s << noPractice << std::optional(PatientIdentity{u"  "_s, u"17/02/1971"_s, {}, {}})
            << QStringList() << u"Sam Wu"_s << head + u"Body.\n\n"_s + sign;
        QTest::newRow("patient without a date of birth")
            << u"Body."_s << noPractice << std::optional(PatientIdentity{u"Mary Jones"_s, {}, {}, {}}) << QStringList()
            << u"Sam Wu"_s << head + u"RE: Mary Jones\n\nBody.\n\n"_s + sign;
        // A blank name drops the whole signature block, although post-nominals and practice are
        // still set, and the letter then ends right after the closing.
        QTest::newRow("no signature without a profile name") << u"Body."_s << noPractice << noPatient << QStringList()
                                                             << u"  "_s << head + u"Body.\n\nYours sincerely,"_s;
        QTest::newRow("no signature, then the copy line")
            << u"Body."_s << noPractice << noPatient << QStringList{u"Ms B. Example"_s} << QString()
            << head + u"Body.\n\nYours sincerely,\n\ncc: Ms B. Example"_s;
        QTest::newRow("only blank copies give no copy line")
            << u"Body."_s << noPractice << noPatient << QStringList{QString(), u" \n"_s} << u"Sam Wu"_s
            << head + u"Body.\n\n"_s + sign;
        QTest::newRow("copies trimmed and joined")
            << u"Body."_s << noPractice << noPatient << QStringList{u" Dr A. Other "_s, u"Ms B. Example"_s}
            << u"Sam Wu"_s << head + u"Body.\n\n"_s + sign + u"\n\ncc: Dr A. Other; Ms B. Example"_s;
    }

    void framesTheBodyFromStoredData() {
        QFETCH(QString, body);
        QFETCH(std::optional<QString>, practice);
        QFETCH(std::optional<PatientIdentity>, patient);
        QFETCH(QStringList, cc);
        QFETCH(QString, profileName);
        QFETCH(QString, expected);
        ClinicianProfile profile = samWu();
        profile.name = profileName;
        QCOMPARE(assembleLetter(body, recipient(u"Dr John Jones"_s, practice), patient, cc, profile, QDate(2026, 3, 5)),
                 expected);
    }

    void datesInAustralianEnglishWhateverTheLocale() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString date = letterDate(QDate(2027, 1, 1));
        // The default locale belongs to the whole process. It is restored before the comparison
        // because a failing QCOMPARE returns at once and would leave German set for later tests.
        QLocale::setDefault(before);
        QCOMPARE(date, u"1 January 2027"_s);
    }

    void excerptKeepsTheHeadAndTheSignOff_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QString exactly = filler(6000);
        // The limit applies after trimming: the raw text is longer than 6000, the trimmed one is
        // exactly 6000 and is not cut.
        QTest::newRow("6000 characters come back whole, trimmed") << u"\n  "_s + exactly + u" \n"_s << exactly;
        // The excerpt runs 600 characters from the start of the sign-off, 3000 + 600 = 3600, and
        // nothing in between is left out, so there is no joint.
        const QString signOffAt3000 = filler(10000, {{3000, u"Kind regards,"_s}});
        QTest::newRow("sign-off at 3000") << signOffAt3000 << signOffAt3000.left(3600);
        // A late sign-off gets its 600 characters and the head the remaining 5400. The first
        // sign-off counts; using the one at 9000 would give a different tail.
        const QString signOffAt7000 = filler(10000, {{7000, u"Yours sincerely"_s}, {9000, u"Regards,"_s}});
        QTest::newRow("sign-off at 7000")
            << signOffAt7000 << signOffAt7000.left(5400) + joint + signOffAt7000.mid(7000, 600);
        // "Regards" needs its comma to count as a sign-off. Without one the split is fixed: 4000
        // from the start and 2000 from the end.
        const QString noMarker = filler(10000, {{3000, u"Regards without a comma"_s}});
        QTest::newRow("no marker") << noMarker << noMarker.left(4000) + joint + noMarker.right(2000);
        const QString kindest = filler(10000, {{2000, u"KINDEST REGARDS"_s}});
        QTest::newRow("kindest regards, in capitals") << kindest << kindest.left(2600);
        // Just 300 characters follow offset 9700; the head stays at 5400 and does not grow to use
        // the spare room.
        const QString atTheEnd = filler(10000, {{9700, u"With thanks"_s}});
        QTest::newRow("sign-off within the last 600 characters")
            << atTheEnd << atTheEnd.left(5400) + joint + atTheEnd.mid(9700);
    }

    void excerptKeepsTheHeadAndTheSignOff() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(priorLetterExcerpt(text), expected);
    }

    void excerptCountsUserPerceivedCharacters() {
        // Each "e" + combining acute is one character of two code units, and "İ" grows when lower-cased:
        // offsets taken from a lower-cased copy would land elsewhere in the original.
        QString head;
        for (int i = 0; i < 3000; ++i)
            head += u"e\u0301"_s;
        const QString text = head + u"\u0130 Kind regards,"_s + filler(7000);
        const QString excerpt = priorLetterExcerpt(text);
        // The sign-off starts at character 3002, after the 3000 accented letters, "İ" and a space.
        // Its 600 characters are the 13 of "Kind regards," and 587 of filler. Counted in code
        // units it would start at 6002, past the 5400 kept for a head, and a joint would appear.
        QCOMPARE(excerpt, head + u"\u0130 Kind regards,"_s + filler(587));
    }
};

QTEST_GUILESS_MAIN(TestLetterAssembly)
#include "TestLetterAssembly.moc"
