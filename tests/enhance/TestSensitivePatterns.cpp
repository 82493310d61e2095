// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/SensitivePatterns.h"

#include <QTest>

using namespace vantrel;

namespace {

/// "category:text" per span, in the detector's order.
QStringList described(const QList<DetectedSpan>& spans) {
    QStringList out;
    for (const DetectedSpan& span : spans) {
        out.append(rawValue(span.type) + QLatin1Char(':') + span.text);
        if (span.replacement)
            out.last() += QStringLiteral(" (with a replacement)");
    }
    return out;
}

} // namespace

class TestSensitivePatterns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsIdentifierShapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spans");
        const auto phone = [](const char* text) { return QStringLiteral("phoneNumber:") + QLatin1String(text); };
        const auto date = [](const char* text) { return QStringLiteral("dateOfBirth:") + QLatin1String(text); };
        const auto number = [](const char* text) { return QStringLiteral("medicareOrSSN:") + QLatin1String(text); };

        // Phones: the Australian mobile and landline shapes, and international numbers.
        QTest::newRow("mobile 4-3-3") << "call 0412 345 678 today" << QStringList{phone("0412 345 678")};
        QTest::newRow("mobile with hyphens") << "on 0412-345-678." << QStringList{phone("0412-345-678")};
        QTest::newRow("mobile +61 4dd ddd ddd") << "ring +61 412 345 678" << QStringList{phone("+61 412 345 678")};
        QTest::newRow("landline +61 d dddd dddd") << "ring +61 2 9876 5432" << QStringList{phone("+61 2 9876 5432")};
        QTest::newRow("mobile 04 dddd dddd") << "04 1234 5678" << QStringList{phone("04 1234 5678")};
        QTest::newRow("landline (0d)") << "(02) 9876 5432" << QStringList{phone("(02) 9876 5432")};
        QTest::newRow("landline 0d dddd dddd") << "02 9876 5432" << QStringList{phone("02 9876 5432")};
        QTest::newRow("nine digits 0dd-ddd-ddd") << "on 021-555-012." << QStringList{phone("021-555-012")};
        QTest::newRow("nine digits 0dd ddd ddd") << "on 021 555 012" << QStringList{phone("021 555 012")};
        QTest::newRow("local dddd dddd") << "home 9876 5432, work 3555-0142"
                                         << QStringList{phone("9876 5432"), phone("3555-0142")};
        QTest::newRow("a span of years is no number") << "from 1998 2004 and 2019-2021" << QStringList{};
        QTest::newRow("unspaced mobile is also a card number")
            << "0412345678" << QStringList{phone("0412345678"), number("0412345678")};
        QTest::newRow("unspaced +61 mobile")
            << "+61412345678" << QStringList{phone("+61412345678"), number("61412345678")};
        QTest::newRow("international") << "+44 2079460958"
                                       << QStringList{phone("+44 2079460958"), number("2079460958")};

        // Dates, every one filed as a date of birth.
        for (const char* text :
             {"12/03/1975", "1/3/1975", "12-03-1975", "31/02/1999", "13/05/1990", "March 5, 1990", "Mar 5 1990",
              "march 5 1990", "MARCH 5 1990", "5 March 1990", "12/03/75", "1/3/75", "1990-03-12"})
            QTest::newRow(text) << QStringLiteral("born %1 in Hobart").arg(QLatin1String(text))
                                << QStringList{date(text)};
        for (const char* text : {"12.03.1975", "05/13/1990", "5th March 1990", "Sept 5 1990", "1990-3-12", "12-03-75"})
            QTest::newRow(text) << QStringLiteral("seen %1").arg(QLatin1String(text)) << QStringList{};

        // Card and social-security numbers.
        for (const char* text : {"2123 45670 1", "2123456701", "2123-45670-1", "2123 45670 1 2", "123-45-6789"})
            QTest::newRow(text) << QStringLiteral("card %1 on file").arg(QLatin1String(text))
                                << QStringList{number(text)};
        QTest::newRow("nine digits") << "ref 212345670" << QStringList{};

        QTest::newRow("e-mail") << "write to anna.q@example.com."
                                << QStringList{QStringLiteral("email:anna.q@example.com")};
        QTest::newRow("one-letter top level") << "a@b.c" << QStringList{};
        QTest::newRow("repeats are kept")
            << "0412 345 678 or 0412 345 678" << QStringList{phone("0412 345 678"), phone("0412 345 678")};
        QTest::newRow("e-mails first, then phones, dates, numbers")
            << "2123 45670 1, 5 March 1990, 02 9876 5432, x@clinic.org"
            << QStringList{QStringLiteral("email:x@clinic.org"), phone("02 9876 5432"), date("5 March 1990"),
                           number("2123 45670 1")};
        QTest::newRow("nothing") << "" << QStringList{};
    }

    void findsIdentifierShapes() {
        QFETCH(QString, text);
        QFETCH(QStringList, spans);
        QCOMPARE(described(detectSensitivePatterns(text)), spans);
    }
};

QTEST_GUILESS_MAIN(TestSensitivePatterns)
#include "TestSensitivePatterns.moc"
