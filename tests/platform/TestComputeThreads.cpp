// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputeThreads.h"

#include <QFile>
#include <QTest>

#include <sched.h>

#include <optional>

using namespace vantrel;

namespace {

std::optional<int> coreOf(int cpu) {
    QFile file(QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/core_id").arg(cpu));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().trimmed().toInt();
}

} // namespace

// The threads follow the processors this process may use, not the machine's count: on two allowed processors
// of an eight-processor machine, eight threads made generation 10–17 times slower.
class TestComputeThreads : public QObject {
    Q_OBJECT

    cpu_set_t m_original;

private Q_SLOTS:
    void initTestCase() { QCOMPARE(sched_getaffinity(0, sizeof m_original, &m_original), 0); }
    void cleanup() { QCOMPARE(sched_setaffinity(0, sizeof m_original, &m_original), 0); }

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
