// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/SensitivePatterns.h"

#include <QTest>

using namespace vantrel;

namespace {

/// "category:text" per span, in the detector's order.
QStringList described(const QList<DetectedSpan>& spans) {
    // Turning the spans into strings lets a whole result be compared in one step and makes a
    // failure readable. A phone number appears as "phoneNumber:0412 345 678".
    QStringList out;
    for (const DetectedSpan& span : spans) {
        out.append(rawValue(span.type) + QLatin1Char(':') + span.text);
        // No expected list carries this suffix, so a pattern span that came with a replacement
        // would fail the exact comparisons.
        if (span.replacement)
            out.last() += QStringLiteral(" (with a replacement)");
    }
    return out;
}

} // namespace

// Runs detectSensitivePatterns() on short texts and compares the spans through described(). The
// three tests differ in strictness: findsIdentifierShapes wants the exact list in order,
// findsSpelledIdentifiers wants one given span among the results, and leavesClinicalNumbers wants
// no span at all. Qt Test pairs each test with the function of the same name ending in _data, so
// the two must be renamed together.
class TestSensitivePatterns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected lists are complete and ordered: e-mails, phones, dates, then card and similar
    // numbers, and within one category by position in the text. Overlapping spans of different
    // categories are all listed, because the detector does not choose between them.
    void findsIdentifierShapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spans");
        const auto phone = [](const char* text) { return QStringLiteral("phoneNumber:") + QLatin1String(text); };
        const auto date = [](const char* text) { return QStringLiteral("dateOfBirth:") + QLatin1String(text); };
        const auto number = [](const char* text) { return QStringLiteral("medicareOrSSN:") + QLatin1String(text); };

        // Phones: the Australian mobile and landline shapes, and international numbers.
        QTest::newRow("mobile 4-3-3") << "call 0412 345 678 today" << QStringList{phone("0412 345 678")};
        // The full stop that ends the sentence must stay out of the span, or it would vanish from
        // the text when the span is replaced.
        QTest::newRow("mobile with hyphens") << "on 0412-345-678." << QStringList{phone("0412-345-678")};
        QTest::newRow("mobile +61 4dd ddd ddd") << "ring +61 412 345 678" << QStringList{phone("+61 412 345 678")};
        QTest::newRow("landline +61 d dddd dddd") << "ring +61 2 9876 5432" << QStringList{phone("+61 2 9876 5432")};
        QTest::newRow("mobile 04 dddd dddd") << "04 1234 5678" << QStringList{phone("04 1234 5678")};
        QTest::newRow("landline (0d)") << "(02) 9876 5432" << QStringList{phone("(02) 9876 5432")};
        QTest::newRow("landline 0d dddd dddd") << "02 9876 5432" << QStringList{phone("02 9876 5432")};
        // Nine digits are taken as a phone number here because of the leading 0 and the grouping
        // in threes. The undivided "212345670" further down yields nothing.
        QTest::newRow("nine digits 0dd-ddd-ddd") << "on 021-555-012." << QStringList{phone("021-555-012")};
        QTest::newRow("nine digits 0dd ddd ddd") << "on 021 555 012" << QStringList{phone("021 555 012")};
        QTest::newRow("local dddd dddd") << "home 9876 5432, work 3555-0142"
                                         << QStringList{phone("9876 5432"), phone("3555-0142")};
        // "1998 2004" and "2019-2021" have the same four-and-four shape as "9876 5432" and
        // "3555-0142" above, but both halves read as years, so they are left.
        QTest::newRow("a span of years is no number") << "from 1998 2004 and 2019-2021" << QStringList{};
        // Ten undivided digits fit both the mobile and the card shape, and both spans are
        // expected. The pre-pass has to cope with the overlap, as
        // anUnspacedMobileIsRegisteredTwiceAndShowsAsAPhone checks.
        QTest::newRow("unspaced mobile is also a card number")
            << "0412345678" << QStringList{phone("0412345678"), number("0412345678")};
        // The number span starts after the plus sign, so the two spans differ in text as well as
        // in category.
        QTest::newRow("unspaced +61 mobile")
            << "+61412345678" << QStringList{phone("+61412345678"), number("61412345678")};
        // The space separates the country code, so the number span covers just the ten digits
        // after it.
        QTest::newRow("international") << "+44 2079460958"
                                       << QStringList{phone("+44 2079460958"), number("2079460958")};

        // Dates, every one filed as a date of birth.
        for (const char* text :
             {"12/03/1975", "1/3/1975", "12-03-1975", "31/02/1999", "13/05/1990", "March 5, 1990", "Mar 5 1990",
              "march 5 1990", "MARCH 5 1990", "5 March 1990", "12/03/75", "1/3/75", "1990-03-12", "12.03.1975",
              // year first, with spaces, two-digit years after hyphens, a month's abbreviation between hyphens
              "1944/08/02", "1990-3-12", "15 05 2007", "04 06 1982", "18-8-03", "12-03-75", "10-Dec-1994", "2-Jul-1952",
              "2-Jul-52"})
            QTest::newRow(text) << QStringLiteral("born %1 in Hobart").arg(QLatin1String(text))
                                << QStringList{date(text)};
        // Each of these has 13 in the place of the month, read day first or year first, and is
        // refused. "31/02/1999" above is still expected as a date, so a day that its month does
        // not have is no reason to refuse.
        for (const char* text : {"05/13/1990", "1990/13/02", "15 13 2007"})
            QTest::newRow(text) << QStringLiteral("seen %1").arg(QLatin1String(text)) << QStringList{};

        // Card and social-security numbers.
        for (const char* text : {"2123 45670 1", "2123456701", "2123-45670-1", "2123 45670 1 2", "123-45-6789"})
            QTest::newRow(text) << QStringLiteral("card %1 on file").arg(QLatin1String(text))
                                << QStringList{number(text)};
        // Nine digits in a row are no card number and no phone, and no shorter run inside them may
        // be picked out. With hyphens, as in "123-45-6789" above, nine digits are reported.
        QTest::newRow("nine digits") << "ref 212345670" << QStringList{};
        QTest::newRow("DVA file number") << "DVA file NX139542, gold card" << QStringList{number("NX139542")};
        // The closing letter belongs to the number. A span that stopped at the last digit would
        // leave the B behind in the text.
        QTest::newRow("DVA file number with a segment letter") << "file QSM12345B" << QStringList{number("QSM12345B")};
        // The first half alone reads as a local phone number; the whole is hidden, longest first.
        QTest::newRow("IHI") << "IHI 8003 6081 2345 6789 on file"
                             << QStringList{phone("8003 6081"), number("8003 6081 2345 6789")};
        // Without spaces there is no four-and-four group to read as a local phone, so the whole
        // number is the single span.
        QTest::newRow("IHI unspaced") << "IHI 8003608123456789" << QStringList{number("8003608123456789")};
        QTest::newRow("area code in brackets, five and three")
            << "call (04) 60263 707" << QStringList{phone("(04) 60263 707")};
        // Eight undivided digits are the local shape without its space, and are reported under
        // phones alone.
        QTest::newRow("eight-digit local number") << "home 44166727." << QStringList{phone("44166727")};

        QTest::newRow("e-mail") << "write to anna.q@example.com."
                                << QStringList{QStringLiteral("email:anna.q@example.com")};
        QTest::newRow("one-letter top level") << "a@b.c" << QStringList{};
        // The detector reports each occurrence. Merging equal texts is left to the entity map,
        // which counts them in one entry.
        QTest::newRow("repeats are kept")
            << "0412 345 678 or 0412 345 678" << QStringList{phone("0412 345 678"), phone("0412 345 678")};
        // The text lists the four kinds in exactly the reverse of the expected order, so a result
        // sorted by position would fail.
        QTest::newRow("e-mails first, then phones, dates, numbers")
            << "2123 45670 1, 5 March 1990, 02 9876 5432, x@clinic.org"
            << QStringList{QStringLiteral("email:x@clinic.org"), phone("02 9876 5432"), date("5 March 1990"),
                           number("2123 45670 1")};
        QTest::newRow("nothing") << "" << QStringList{};
    }

    // Each row names one span that must be among the results, without claiming that it is the sole
    // one. Leading words such as "born", "ring" or "the" are never part of the expected span.
    void findsSpelledIdentifiers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("span");

        // The text doubles as the row's name, so a failure shows the input directly. The +
        // operators bind tighter than <<, so category, colon and span are joined into one string
        // before being streamed in.
        const auto row = [](const char* category, const char* text, const char* span) {
            QTest::newRow(text) << QString::fromUtf8(text)
                                << QLatin1String(category) + QLatin1Char(':') + QString::fromUtf8(span);
        };
        // Dates said in words, with ordinals, with dots.
        row("dateOfBirth", "born on the third of May 1958.", "third of May 1958");
        row("dateOfBirth", "DOB 3rd May 1958", "3rd May 1958");
        row("dateOfBirth", "DOB 3rd of May, 1958", "3rd of May, 1958");
        row("dateOfBirth", "born May 3rd, 1958", "May 3rd, 1958");
        row("dateOfBirth", "born May the third 1958", "May the third 1958");
        row("dateOfBirth", "born 5th March 1990", "5th March 1990");
        row("dateOfBirth", "born Sept 5 1990", "Sept 5 1990");
        row("dateOfBirth", "DOB 03.05.1958", "03.05.1958");
        // A two-digit year is enough when all three parts are joined by dots. "1.5.2" in
        // leavesClinicalNumbers_data has the same build but a last part of one digit, and must be
        // left.
        row("dateOfBirth", "DOB 3.5.58", "3.5.58");
        // Day and year are both spelled out, and the span has to run to the last word of the year.
        // Stopping at "nineteen" would leave "fifty-eight" in the text.
        row("dateOfBirth", "the twenty-first of March nineteen fifty-eight",
            "twenty-first of March nineteen fifty-eight");
        row("dateOfBirth", "born the first of June two thousand and three", "first of June two thousand and three");
        // Phones with dots, "(0)", brackets, no spaces.
        row("phoneNumber", "mobile 0412.345.678", "0412.345.678");
        // The bracketed zero sits between country code and number and must be inside the span, so
        // that the number is covered as one piece.
        row("phoneNumber", "ring +61 (0)412 345 678", "+61 (0)412 345 678");
        row("phoneNumber", "ring +61 (0) 2 9876 5432", "+61 (0) 2 9876 5432");
        row("phoneNumber", "ring (02)98765432", "(02)98765432");
        row("phoneNumber", "ring 02.9876.5432", "02.9876.5432");
        row("phoneNumber", "ring (0412) 345 678", "(0412) 345 678");
        row("phoneNumber", "ring +44 (0)20 7946 0958", "+44 (0)20 7946 0958");
        row("phoneNumber", "ring +61.412.345.678", "+61.412.345.678");
        // Card numbers in other groupings, kept to those that pass the card's check digit.
        row("medicareOrSSN", "card 2123.45670.1 on file", "2123.45670.1");
        // The digits are those of 2123456701 in other groups. Weighted 1, 3, 7, 9, 1, 3, 7, 9, the
        // first eight add up to 170, whose last digit 0 equals the ninth digit, so the check
        // holds.
        row("medicareOrSSN", "card 21 2345 6701 on file", "21 2345 6701");
        row("medicareOrSSN", "card 212 345 670 1", "212 345 670 1");
        // An eleventh digit may follow the ten. The check digit is still the ninth, so the extra
        // one does not affect it.
        row("medicareOrSSN", "card 2123-456-701-2", "2123-456-701-2");
        // Record numbers after their labels: the number alone.
        row("medicalRecordNumber", "UR 123456, seen today", "123456");
        row("medicalRecordNumber", "URN: 1234567", "1234567");
        row("medicalRecordNumber", "MRN A1234567", "A1234567");
        // The hyphen is part of the number and both halves are covered, though the label stays in
        // the text.
        row("medicalRecordNumber", "hospital number 0012-3456", "0012-3456");
        row("medicalRecordNumber", "Hosp. no. 778899", "778899");
        // A linking "is" between label and number is passed over and does not enter the span.
        row("medicalRecordNumber", "medical record number is 5566778", "5566778");
        row("medicalRecordNumber", "UR number: 00412233", "00412233");
    }

    // Membership is tested because a text may also match another pattern. On failure all spans
    // found are printed, which shows whether the span was missed, cut short or filed under another
    // category.
    void findsSpelledIdentifiers() {
        QFETCH(QString, text);
        QFETCH(QString, span);
        QVERIFY2(described(detectSensitivePatterns(text)).contains(span),
                 qPrintable(described(detectSensitivePatterns(text)).join(QStringLiteral(" | "))));
    }

    /// Clinical numbers that look a little like identifiers stay as written.
    void leavesClinicalNumbers_data() {
        // Many rows are near misses of a shape that is found elsewhere. "3000-4000" is grouped
        // like the local phone "3555-0142", "the third of May" is a date without its year, and
        // "2123.45671.1" has 1 as its ninth digit where the check gives 0. Loosening a pattern is
        // most likely to show up here.
        QTest::addColumn<QString>("text");
        for (const char* text :
             {"metformin 500 mg bd, 2.5 mg at night", "BP 148/92, HR 72, RR 16, temp 37.8", "steps 3-5 then 6-8",
              "at 10.30 and 08.45", "aged 67, ward 5B, bed 12", "in 1998, from 2004 to 2019", "review in May",
              "HbA1c 7.2%, Na 140, K 4.5, eGFR 58, Hb 132, Plt 245", "INR 2.3 on 3 May", "card 2123.45671.1",
              "weights 82.5 kg 81.9 kg 80.2 kg", "doses 250 500 1000 2000 mg", "seen on the third of May",
              "ref 1234.5678", "volume 1.5.2 of the guideline", "walks 3000-4000 steps daily", "aim 1500-2000 kcal",
              "walks 4000-6000 a day"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }

    // The whole list must be empty, since any span here would remove a clinical value from the
    // text that is sent.
    void leavesClinicalNumbers() {
        QFETCH(QString, text);
        QCOMPARE(described(detectSensitivePatterns(text)), QStringList{});
    }

    void findsIdentifierShapes() {
        QFETCH(QString, text);
        QFETCH(QStringList, spans);
        QCOMPARE(described(detectSensitivePatterns(text)), spans);
    }
};

QTEST_GUILESS_MAIN(TestSensitivePatterns)
#include "TestSensitivePatterns.moc"
