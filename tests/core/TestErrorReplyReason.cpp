// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ErrorReplyReason.h"

#include <QTest>

using namespace vantrel;

class TestErrorReplyReason : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Bodies as an error budget leaves them: whole, or cut somewhere after their start.
    void theReasonIsReadFromWhatArrived_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("reason"); // empty: none
        // An open string runs to the cut (kept out of the literals, whose quotes stay paired).
        const QString open = QStringLiteral("\"xxxxxxxx");
        QTest::newRow("whole reply") << R"({"error": {"message": "Invalid key."}})"
                                     << "Invalid key.";
        QTest::newRow("cut in the padding after the reason")
            << R"({"error": {"code": 401, "message": "Key expired."}, "trace": )" + open << "Key expired.";
        QTest::newRow("escapes in the reason")
            << QStringLiteral("{\"error\":{\"message\":\"say \\\"no\\\"\\u00e9\\n\"},\"pad\":[1,2,")
            << QStringLiteral("say \"no\"\u00e9\n");
        QTest::newRow("a nested message inside the error is not its reason")
            << R"({"error": {"details": [{"message": "inner"}], "meta": {"message": "deeper"}, "message": "outer"}, )" +
                   open
            << "outer";
        QTest::newRow("cut inside the reason") << R"({"error": {"message": )" + open << "";
        QTest::newRow("a message outside the error") << R"({"message": "not it", "error": {"code": 1}, )" + open << "";
        QTest::newRow("error is a string") << R"({"error": "message", "message": "no", )" + open << "";
        QTest::newRow("not JSON") << "<html>Unauthorized</html>"
                                  << "";
    }
    void theReasonIsReadFromWhatArrived() {
        QFETCH(QString, body);
        QFETCH(QString, reason);
        QCOMPARE(errorReplyReason(body).value_or(QString()), reason);
    }

    // A message quotes a sentence or two of the server's words, never a page.
    void aShownReasonIsCutAtASentence_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "Key expired."
                               << "Key expired.";
        QTest::newRow("line breaks and tabs folded") << "Key\r\n\texpired."
                                                     << "Key expired.";
        QTest::newRow("cut after the last whole sentence")
            << "Index rebuilding. Try later! " + QString(400, QLatin1Char('x')) << "Index rebuilding. Try later!";
        QTest::newRow("one long sentence cut at a word")
            << QString(290, QLatin1Char('a')) + " and " + QString(50, QLatin1Char('b'))
            << QString(290, QLatin1Char('a')) + " and\u2026";
        QTest::newRow("no space at all") << QString(400, QLatin1Char('z'))
                                         << QString(299, QLatin1Char('z')) + QChar(0x2026);
    }
    void aShownReasonIsCutAtASentence() {
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        QCOMPARE(shownReason(reason), shown);
        QVERIFY(shownReason(reason).size() <= 300);
    }
};

QTEST_GUILESS_MAIN(TestErrorReplyReason)
#include "TestErrorReplyReason.moc"
