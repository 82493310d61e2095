// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KernelMemoryPressure.h"
#include "platform/MemoryPressureMonitor.h"
#include "support/TestEnvironment.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Plays back a list of readings, then stays at the last one.
class ScriptedPressure : public MemoryPressureSource {
public:
    // The list must hold at least one level, because read() takes front() once there is nothing
    // left to remove, and an empty list has no front.
    explicit ScriptedPressure(QList<MemoryPressureLevel> script) : m_script(std::move(script)) {}
    MemoryPressureLevel read() override {
        // The list and the counter change under one lock, so the test can poll reads() whatever
        // thread the monitor reads on.
        QMutexLocker lock(&m_mutex);
        ++m_reads;
        // With the eight levels scripted below, calls 1 to 7 each remove one; from the 8th call on
        // the remaining normal is returned again and again, so no further rise can follow.
        return m_script.size() > 1 ? m_script.takeFirst() : m_script.front();
    }
    int reads() {
        QMutexLocker lock(&m_mutex);
        return m_reads;
    }

private:
    QMutex m_mutex;
    QList<MemoryPressureLevel> m_script;
    int m_reads = 0;
};

// Only the two avg10 figures vary. Two decimals keep 9.99 from being rounded up to the threshold
// of 10.
QByteArray psi(double someAvg10, double fullAvg10) {
    return QStringLiteral(
               "some avg10=%1 avg60=0.00 avg300=0.00 total=123\nfull avg10=%2 avg60=0.00 avg300=0.00 total=45\n")
        .arg(someAvg10, 0, 'f', 2)
        .arg(fullAvg10, 0, 'f', 2)
        .toLatin1();
}

// MemFree stays at 1000 kB in every text, so a parser that took it for the available memory would
// fail the rows that expect normal.
QByteArray memInfo(qint64 totalKb, qint64 availableKb) {
    return QStringLiteral("MemTotal:       %1 kB\nMemFree:         1000 kB\nMemAvailable:   %2 kB\n")
        .arg(totalKb)
        .arg(availableKb)
        .toLatin1();
}

} // namespace

// Lets the level serve as a test data column and be read back from the spy's QVariant arguments.
Q_DECLARE_METATYPE(vantrel::MemoryPressureLevel)

class TestMemoryPressure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pressureStallLevels_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<MemoryPressureLevel>("level");
        QTest::newRow("calm") << psi(0.5, 0.0) << MemoryPressureLevel::normal;
        QTest::newRow("some just under") << psi(9.99, 0.0) << MemoryPressureLevel::normal;
        // The threshold itself counts as reached: 9.99 is still normal, 10.00 is a warning.
        QTest::newRow("some at the threshold") << psi(10.0, 2.0) << MemoryPressureLevel::warning;
        QTest::newRow("full at the threshold") << psi(30.0, 10.0) << MemoryPressureLevel::critical;
        QTest::newRow("only a some line")
            << QByteArray("some avg10=12.00 avg60=1 avg300=1 total=9\n") << MemoryPressureLevel::warning;
    }

    void pressureStallLevels() {
        QFETCH(QByteArray, text);
        QFETCH(MemoryPressureLevel, level);
        // Compared as a filled optional, so a text that gives no reading fails even where normal
        // is expected.
        QCOMPARE(KernelMemoryPressure::fromPressureStall(text), std::optional<MemoryPressureLevel>(level));
    }

    void availableMemoryLevels_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<MemoryPressureLevel>("level");
        QTest::newRow("plenty") << memInfo(24'000'000, 12'000'000) << MemoryPressureLevel::normal;
        // Exactly a tenth is still normal, and the next row, 1 kB less, is a warning: here the
        // limit itself does not count.
        QTest::newRow("ten percent") << memInfo(24'000'000, 2'400'000) << MemoryPressureLevel::normal;
        QTest::newRow("under ten percent") << memInfo(24'000'000, 2'399'999) << MemoryPressureLevel::warning;
        QTest::newRow("under five percent") << memInfo(24'000'000, 1'199'999) << MemoryPressureLevel::critical;
        // A missing MemAvailable must not be taken as 0 kB, which would be critical.
        QTest::newRow("figures missing") << QByteArray("MemTotal: 100 kB\n") << MemoryPressureLevel::normal;
    }

    void availableMemoryLevels() {
        QFETCH(QByteArray, text);
        QFETCH(MemoryPressureLevel, level);
        QCOMPARE(KernelMemoryPressure::fromMemInfo(text), level);
    }

    void withoutPressureStallTheAvailableShareDecides() {
        QTemporaryDir dir;
        QFile meminfo(dir.filePath(QStringLiteral("meminfo")));
        QVERIFY(meminfo.open(QIODevice::WriteOnly));
        // 40,000 of 1,000,000 kB is 4 %, under the five percent limit.
        meminfo.write(memInfo(1'000'000, 40'000));
        meminfo.close();
        KernelMemoryPressure source(dir.filePath(QStringLiteral("no-pressure-file")), meminfo.fileName());
        QCOMPARE(source.read(), MemoryPressureLevel::critical);
    }

    void theMonitorReportsEachRiseOnce() {
        qRegisterMetaType<MemoryPressureLevel>();
        auto source = std::make_unique<ScriptedPressure>(QList<MemoryPressureLevel>{
            MemoryPressureLevel::normal, MemoryPressureLevel::warning, MemoryPressureLevel::warning,
            MemoryPressureLevel::critical, MemoryPressureLevel::critical, MemoryPressureLevel::normal,
            MemoryPressureLevel::critical, MemoryPressureLevel::normal});
        // The monitor takes ownership below, so this pointer is good only while the monitor lives.
        ScriptedPressure* script = source.get();
        MemoryPressureMonitor monitor(std::move(source), 5);
        QSignalSpy rises(&monitor, &MemoryPressureMonitor::pressureRose);
        // Ten reads are more than the eight scripted levels, so the whole script has been played.
        // Its rises are normal to warning, warning to critical and normal to critical; repeats and
        // falls add none.
        QTRY_VERIFY(script->reads() >= 10);
        QTRY_COMPARE(rises.size(), 3);
        QCOMPARE(rises.at(0).at(0).value<MemoryPressureLevel>(), MemoryPressureLevel::warning);
        QCOMPARE(rises.at(1).at(0).value<MemoryPressureLevel>(), MemoryPressureLevel::critical);
        QCOMPARE(rises.at(2).at(0).value<MemoryPressureLevel>(), MemoryPressureLevel::critical);
    }
};

QTEST_GUILESS_MAIN(TestMemoryPressure)
#include "TestMemoryPressure.moc"
