// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputeThreads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sched.h>

using namespace vantrel;

namespace {

// Checks that the number of compute threads follows the processors this process may use, with one
// thread per physical core. One test builds a made-up topology folder and asks ProcessorCores for
// the count; the other narrows the real affinity mask and asks computeThreads(). The mask saved in
// initTestCase is put back by cleanup after each data row, so a narrowed row cannot affect the
// next one. coreOf reads the real machine's topology to find two allowed processors with different
// core numbers.
std::optional<int> coreOf(int cpu) {
    QFile file(QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/core_id").arg(cpu));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().trimmed().toInt();
}

/// A topology folder where cpu0 and cpu1 are hyper-threads of core 0, cpu2 is core 1 and cpu3 core 0 of a
/// second package; cpu4 has no topology files.
void writeTopology(const QString& folder) {
    // The index is the processor number, and each pair is package, then core. cpu3 repeats core
    // number 0 in package 1, so a count keyed by core number alone would merge it with cpu0.
    const QList<std::pair<int, int>> places{{0, 0}, {0, 0}, {0, 1}, {1, 0}};
    for (int cpu = 0; cpu < places.size(); ++cpu) {
        const QString topology = folder + QStringLiteral("/cpu%1/topology/").arg(cpu);
        QVERIFY(QDir().mkpath(topology));
        for (const auto& [field, value] :
             {std::pair{"physical_package_id", places[cpu].first}, std::pair{"core_id", places[cpu].second}}) {
            QFile file(topology + QLatin1String(field));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(value) + '\n');
        }
    }
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/cpu4")));
    // A name that begins with cpu but carries no number, as in the real sysfs folder; the reader
    // must not take it for a processor.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/cpufreq")));
}

} // namespace

// The threads follow the processors this process may use, not the machine's count: on two allowed processors
// of an eight-processor machine, eight threads made generation 10–17 times slower.
class TestComputeThreads : public QObject {
    Q_OBJECT

    cpu_set_t m_original;

private Q_SLOTS:
    // Process id 0 means the calling thread. The mask is saved before the data functions run,
    // because followTheAffinityMask_data builds its rows from it.
    void initTestCase() { QCOMPARE(sched_getaffinity(0, sizeof m_original, &m_original), 0); }
    void cleanup() { QCOMPARE(sched_setaffinity(0, sizeof m_original, &m_original), 0); }

    void countOnePerPhysicalCore_data() {
        QTest::addColumn<QList<int>>("processors");
        QTest::addColumn<int>("threads");
        QTest::newRow("two hyper-threads of one core") << QList<int>{0, 1} << 1;
        QTest::newRow("a core's hyper-threads and another core") << QList<int>{0, 1, 2} << 2;
        QTest::newRow("one core number in two packages") << QList<int>{0, 3} << 2;
        // One unknown place changes the count for the whole list: 0 and 1 are no longer merged, so
        // the result is 3 and not 2.
        QTest::newRow("a processor of unknown place: one per processor") << QList<int>{0, 1, 4} << 3;
        QTest::newRow("a processor the folder does not hold") << QList<int>{0, 1, 9} << 3;
        QTest::newRow("none") << QList<int>{} << 1;
    }
    void countOnePerPhysicalCore() {
        QFETCH(QList<int>, processors);
        QFETCH(int, threads);
        QTemporaryDir folder;
        writeTopology(folder.path());
        QCOMPARE(ProcessorCores::read(folder.path()).threadsFor(processors), threads);
    }

    void followTheAffinityMask_data() {
        QTest::addColumn<QList<int>>("processors");
        QTest::addColumn<int>("threads");
        QList<int> allowed;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_original))
                allowed << cpu;
        QTest::newRow("one processor") << QList<int>{allowed.first()} << 1;
        // Two processors on different cores of one package count twice; a core's hyper-threads once.
        for (int cpu : allowed.mid(1))
            if (coreOf(cpu) && coreOf(allowed.first()) && *coreOf(cpu) != *coreOf(allowed.first())) {
                // The row exists just where a second allowed processor has another core number;
                // elsewhere the test runs with the single-processor row alone.
                QTest::newRow("two cores") << QList<int>{allowed.first(), cpu} << 2;
                break;
            }
    }
    void followTheAffinityMask() {
        QFETCH(QList<int>, processors);
        QFETCH(int, threads);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (int cpu : processors)
            CPU_SET(cpu, &narrowed);
        QCOMPARE(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        QCOMPARE(computeThreads(), threads);
    }
};

QTEST_GUILESS_MAIN(TestComputeThreads)
#include "TestComputeThreads.moc"
