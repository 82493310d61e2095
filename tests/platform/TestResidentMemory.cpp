// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ResidentMemory.h"

#include <QTest>

#include <memory>

using namespace vantrel;

// Checks resident memory twice: parsing fixed statm texts, and reading the live process before and
// after it touches a large block.
class TestResidentMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesTheResidentField_data();
    void parsesTheResidentField();
    void followsTheProcessGrowth();
};

void TestResidentMemory::parsesTheResidentField_data() {
    QTest::addColumn<QByteArray>("statm");
    QTest::addColumn<std::optional<quint64>>("bytes");

    // The second field counts pages: 2150 pages of 4096 bytes are 8,806,400 bytes.
    QTest::newRow("kernel line") << QByteArray("52311 2150 1200 1 0 9000 0\n")
                                 << std::optional<quint64>(2150ull * 4096);
    QTest::newRow("empty") << QByteArray() << std::optional<quint64>();
    // Without a second field the result is an empty optional, not 0 bytes.
    QTest::newRow("one field") << QByteArray("52311") << std::optional<quint64>();
    QTest::newRow("not a number") << QByteArray("52311 lots 1") << std::optional<quint64>();
}

void TestResidentMemory::parsesTheResidentField() {
    QFETCH(QByteArray, statm);
    QFETCH(std::optional<quint64>, bytes);
    QCOMPARE(ResidentMemory::parseStatm(statm, 4096), bytes);
}

void TestResidentMemory::followsTheProcessGrowth() {
    const std::optional<quint64> before = ResidentMemory::currentBytes();
    QVERIFY(before.has_value());
    QVERIFY(*before > 0);

    constexpr size_t size = 64u << 20;
    // Plain new leaves the bytes unwritten, so the loop is what touches them.
    std::unique_ptr<char[]> block(new char[size]);
    // Volatile keeps the compiler from dropping writes that nothing reads.
    volatile char* pages = block.get();
    for (size_t offset = 0; offset < size; offset += 4096)
        pages[offset] = 1; // a page becomes resident when first written
    const std::optional<quint64> after = ResidentMemory::currentBytes();
    QVERIFY(after.has_value());
    // Half of the 64 MiB is enough, as other memory of the process may be released in between.
    QVERIFY2(*after >= *before + size / 2, qPrintable(QString::number(*after - *before)));
}

QTEST_GUILESS_MAIN(TestResidentMemory)
#include "TestResidentMemory.moc"
