// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Utf8Assembler.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace vantrel;

// Feeds UTF-8 to an assembler in pieces that may end inside a character. What append returns must
// hold whole characters only, while the unfinished bytes stay in pending() until a later append
// completes them.
class TestUtf8Assembler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void charactersSplitAnywhereComeOutWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ascii") << QByteArray("plain text");
        QTest::newRow("two-byte") << QString::fromUtf8("café au lait").toUtf8();
        QTest::newRow("three-byte") << QString::fromUtf8("日本語の文").toUtf8();
        QTest::newRow("four-byte") << QString::fromUtf8("ok 😀 fine 🩺").toUtf8();
    }

    // Every way of cutting the bytes in two gives back only whole characters, and all of them.
    void charactersSplitAnywhereComeOutWhole() {
        QFETCH(QByteArray, text);
        // Both ends are included, so the first or the second piece is also tried empty.
        for (qsizetype cut = 0; cut <= text.size(); ++cut) {
            Utf8Assembler assembler;
            const std::string first = assembler.append(text.left(cut).toStdString());
            const std::string second = assembler.append(text.mid(cut).toStdString());
            // Decoding turns a broken sequence into a replacement character, so the bytes survive
            // the round trip only if the first piece ends on a character boundary.
            QCOMPARE(QString::fromUtf8(first.data(), qsizetype(first.size())).toUtf8(),
                     QByteArray::fromStdString(first));
            QCOMPARE(QByteArray::fromStdString(first + second), text);
            QVERIFY(assembler.pending().empty());
        }
    }

    void anUnfinishedCharacterWaits() {
        Utf8Assembler assembler;
        const QByteArray smile = QString::fromUtf8("😀").toUtf8();
        QCOMPARE(assembler.append(("a" + smile.left(3)).toStdString()), std::string("a"));
        QCOMPARE(assembler.pending().size(), size_t(3));
        // The fourth byte releases the three held ones with it.
        QCOMPARE(QByteArray::fromStdString(assembler.append(smile.mid(3).toStdString())), smile);
    }
};

QTEST_GUILESS_MAIN(TestUtf8Assembler)
#include "TestUtf8Assembler.moc"
