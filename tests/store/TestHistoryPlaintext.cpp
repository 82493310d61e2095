// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryStoreChecks.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryPlaintext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace vantrel;

namespace {

// A fixed time in UTC, so results depend on neither the clock nor the time zone of the machine.
const QDateTime start(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc());

// The id is random, so two items with equal texts still differ. Tests have to keep the item they
// made and compare with that one.
DictationHistoryItem makeItem(const QString& title, const QString& transcript) {
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.transcriptText = transcript;
    item.createdAt = start;
    item.updatedAt = start.addSecs(60);
    return item;
}

DictationHistoryItem fullItem() {
    DictationHistoryItem item = makeItem(QStringLiteral("Full"), QStringLiteral("Chest pain since Tuesday."));
    item.patientKey = QStringLiteral("smith|19800101");
    return test::withEveryPart(item);
}

// The views own no bytes: whatever they point into has to live until they are copied here, which
// is why callers keep the sessions in a local variable.
QByteArray joined(const QList<QByteArrayView>& parts) {
    QByteArray bytes;
    for (const QByteArrayView part : parts)
        bytes.append(part);
    return bytes;
}

// The JSON of a one-item history without its brackets: "[{...}]" becomes "{...}", ready to be
// placed between punctuation of a test's own.
QByteArray form(const DictationHistoryItem& item) { return test::historyJson({item}).chopped(1).sliced(1); }

} // namespace

// The tests go both ways between the plaintext and the sessions: they split it with sessions(),
// check each session's header, item and form, and join parts() again to compare with the encoding
// of the whole history.
class TestHistoryPlaintext : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAndWritesWhatTheHistoryEncodes_data() {
        QTest::addColumn<QList<DictationHistoryItem>>("items");
        // The loop over the items does not run for this row; it checks that an empty list is read
        // as a success and written back as an empty array.
        QTest::newRow("none") << QList<DictationHistoryItem>{};
        QTest::newRow("one") << QList<DictationHistoryItem>{makeItem(QStringLiteral("One"), QStringLiteral("Text"))};
        // Texts holding the array's own punctuation, escapes and characters outside ASCII.
        QTest::newRow("texts like punctuation")
            << QList<DictationHistoryItem>{makeItem(QStringLiteral("a,b]"), QStringLiteral("}], {\"x\": [\"\\\"],\n")),
                                           makeItem(QStringLiteral("\\"), QStringLiteral("Ödem \U0001F489 \"5 mg\"")),
                                           makeItem(QStringLiteral("["), QStringLiteral("{"))};
        // Brackets and commas inside the items must not be taken for those that separate them.
        QTest::newRow("nested objects and lists") << QList<DictationHistoryItem>{fullItem(), fullItem()};
    }
    void readsAndWritesWhatTheHistoryEncodes() {
        QFETCH(QList<DictationHistoryItem>, items);
        const QByteArray plaintext = test::historyJson(items);
        const Result<QList<StoredSession>> sessions = HistoryPlaintext::sessions(plaintext);
        QVERIFY(sessions.ok());
        QCOMPARE(sessions.value().size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const StoredSession& session = sessions.value().at(i);
            QCOMPARE(session.item().value(), items.at(i));
            QCOMPARE(session.header().title, items.at(i).title);
            QCOMPARE(session.header().patientKey, items.at(i).patientKey);
            // The header carries the title and patient key but leaves out the transcript and
            // versions; those come only from item().
            QVERIFY(session.header().transcriptText.isEmpty() && session.header().versions.isEmpty());
            QCOMPARE(session.form(), StoredSession(items.at(i)).form()); // a session made anew encodes alike
        }
        // The parts include the brackets and commas of the array, since joined they must equal the
        // whole plaintext.
        QCOMPARE(joined(HistoryPlaintext::parts(sessions.value())), plaintext); // byte for byte
    }

    void formsReadWithWhiteSpaceAreMadeCompact() {
        // Spaces and a line break inside the texts: compacting may drop white space between JSON
        // tokens but none within a string.
        const DictationHistoryItem spaced = makeItem(QStringLiteral("A b"), QStringLiteral(" words,\n in lines "));
        const DictationHistoryItem full = fullItem();
        // Indented output puts white space at every level, so nested objects and lists have to be
        // compacted too.
        const QByteArray indented =
            QJsonDocument(QJsonArray{spaced.toJson(), full.toJson()}).toJson(QJsonDocument::Indented);
        const Result<QList<StoredSession>> sessions = HistoryPlaintext::sessions(indented);
        QVERIFY(sessions.ok());
        QCOMPARE(sessions.value().at(0).item().value(), spaced);
        QCOMPARE(sessions.value().at(0).form(), StoredSession(spaced).form()); // equal items, equal forms
        QCOMPARE(joined(HistoryPlaintext::parts(sessions.value())), test::historyJson({spaced, full}));
    }

    void aSessionThatDoesNotDecodeFailsRatherThanLoseItsTexts() {
        // Making the session and reading its header both succeed; the damage shows only when
        // item() decodes the whole, which then fails instead of returning an item with a part
        // missing.
        const StoredSession session(
            test::withUndecodableMetrics(makeItem(QStringLiteral("Timed"), QStringLiteral("The dictated words."))));
        QCOMPARE(session.header().title, QStringLiteral("Timed"));
        const Result<DictationHistoryItem> read = session.item();
        QVERIFY(!read.ok());
        QCOMPARE(read.error().message, QStringLiteral("The stored data could not be read."));
    }

    void acceptsOnlyAnArrayOfItems_data() {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<int>("sessions"); // -1: the whole plaintext fails
        // Both forms are compact, so white space between items comes only from the rows
        // themselves.
        const QByteArray a = form(makeItem(QStringLiteral("A"), QStringLiteral("a")));
        const QByteArray b = form(makeItem(QStringLiteral("B"), QStringLiteral("b")));
        QTest::newRow("empty array") << QByteArray("[]") << 0;
        QTest::newRow("white space around the punctuation") << " [ " + a + " ,\n" + b + " ]\n" << 2;
        // Empty input is an error, unlike "[]", which is a history with no sessions.
        QTest::newRow("nothing") << QByteArray() << -1;
        QTest::newRow("an object") << a << -1;
        QTest::newRow("unclosed") << "[" + a << -1;
        QTest::newRow("trailing comma") << "[" + a + ",]" << -1;
        QTest::newRow("empty element") << "[," + a + "]" << -1;
        QTest::newRow("text after the array") << "[" + a + "] x" << -1;
        // The first array is complete and valid, so this fails only if reading goes on to the end
        // of the input.
        QTest::newRow("a second array") << "[" + a + "][" + b + "]" << -1;
        QTest::newRow("a stray closing brace") << "[" + a + "}]" << -1;
        QTest::newRow("two items without a comma") << "[" + a + " " + b + "]" << -1;
        QTest::newRow("a number") << QByteArray("[5]") << -1;
        // The first item is good, yet the whole read fails: one bad element must not yield a
        // shorter list that looks complete.
        QTest::newRow("an item without its title")
            << "[" + a + R"(,{"id":"{00000000-0000-0000-0000-000000000001}"}])" << -1;
    }
    void acceptsOnlyAnArrayOfItems() {
        QFETCH(QByteArray, plaintext);
        QFETCH(int, sessions);
        const Result<QList<StoredSession>> read = HistoryPlaintext::sessions(plaintext);
        // Zero counts as success here; only the -1 rows expect an error.
        QCOMPARE(read.ok(), sessions >= 0);
        if (read.ok())
            QCOMPARE(read.value().size(), sessions);
        else
            QCOMPARE(read.error().message, QStringLiteral("The stored data could not be read."));
    }
};

QTEST_GUILESS_MAIN(TestHistoryPlaintext)
#include "TestHistoryPlaintext.moc"
