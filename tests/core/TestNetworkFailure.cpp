// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/NetworkFailure.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QTest>

using namespace vantrel;

namespace {

/// A reply that ended with `error` and a transport's own text, as libcurl words it.
class EndedReply : public QNetworkReply {
public:
    // The setters are protected in QNetworkReply, so a subclass is what lets a test put a reply
    // into its final state without a network. With `answered` the status attribute is set, which
    // is how a reply shows that a head had arrived.
    EndedReply(NetworkError error, const QString& text, bool answered) {
        setError(error, text);
        if (answered)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setFinished(true);
    }
    void abort() override {}

protected:
    // There is no body to read. This and abort() are overridden because the base classes leave
    // them pure virtual.
    qint64 readData(char*, qint64) override { return -1; }
};

const QString libcurlText = QStringLiteral("Recv failure: Connection reset by peer (errno 104)");

} // namespace

// Builds replies that have already failed and checks the Error that networkFailure makes of them:
// a sentence for the user in message, the transport's text in detail. One table goes through the
// error enum, the other pins the exact wording of a few cases.
class TestNetworkFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every error a reply can end with: a sentence about the service, none of the transport's own words.
    void everyErrorIsSaidInPlainWords_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("answered");
        // Taking the values from Qt's meta-enum means that an error code added by a newer Qt is
        // tested without a change here.
        const QMetaEnum errors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
        for (int i = 0; i < errors.keyCount(); ++i) {
            // NoError is no failure, so there is no sentence to expect for it.
            if (errors.value(i) == QNetworkReply::NoError)
                continue;
            for (const bool answered : {false, true})
                QTest::addRow("%s%s", errors.key(i), answered ? ", after a head" : "") << errors.value(i) << answered;
        }
    }
    void everyErrorIsSaidInPlainWords() {
        QFETCH(int, error);
        QFETCH(bool, answered);
        const EndedReply reply(QNetworkReply::NetworkError(error), libcurlText, answered);
        for (const QString& who : {QStringLiteral("The research service"), QStringLiteral("OpenRouter")}) {
            const Error failure = networkFailure(reply, who);
            QVERIFY2(!failure.message.contains(QLatin1String("errno")) &&
                         !failure.message.contains(QLatin1String("Recv")),
                     qPrintable(failure.message));
            // Case is ignored because the name may stand inside the sentence, where its "The"
            // becomes "the".
            QVERIFY2(failure.message.contains(who, Qt::CaseInsensitive), qPrintable(failure.message));
            // An empty message has already failed the check above, so at(0) is within range.
            QVERIFY2(failure.message.at(0).isUpper() && failure.message.endsWith(QLatin1Char('.')),
                     qPrintable(failure.message));
            QCOMPARE(failure.detail, libcurlText);
        }
    }

    void theSentenceNamesWhatHappened_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("message");
        // The error code is the same as in the next row; the status attribute alone decides
        // between the two sentences.
        QTest::newRow("closed before any answer")
            << int(QNetworkReply::RemoteHostClosedError) << false
            << QStringLiteral("The research service closed the connection without an answer.");
        QTest::newRow("closed during the answer")
            << int(QNetworkReply::RemoteHostClosedError) << true
            << QStringLiteral("The research service closed the connection before its answer was complete.");
        QTest::newRow("unreadable") << int(QNetworkReply::ProtocolFailure) << true
                                    << QStringLiteral("The research service sent a reply that could not be read.");
        QTest::newRow("inside a sentence") << int(QNetworkReply::SslHandshakeFailedError) << false
                                           << QStringLiteral("The secure connection to the research service could "
                                                             "not be verified, so nothing was sent.");
    }
    void theSentenceNamesWhatHappened() {
        QFETCH(int, error);
        QFETCH(bool, answered);
        QFETCH(QString, message);
        const EndedReply reply(QNetworkReply::NetworkError(error), libcurlText, answered);
        QCOMPARE(networkFailure(reply, QStringLiteral("The research service")).message, message);
    }
};

QTEST_GUILESS_MAIN(TestNetworkFailure)
#include "TestNetworkFailure.moc"
