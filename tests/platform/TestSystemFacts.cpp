// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemFacts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Builds small directory trees shaped like the kernel's thermal zone and product name files, then
// checks what thermalState and hardwareModel read from them. The helpers write below a root path
// that is then handed to the function under test, so the answers do not depend on the machine
// running the tests. Each test run makes its own temporary root, so no fixture file carries over.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    file.write(content);
}

/// A zone "<temp>;<type>=<limit>,…" under `root`.
void writeZone(const QString& root, int index, const QString& spec) {
    const QString zone = root + QStringLiteral("/thermal_zone%1/").arg(index);
    const QStringList parts = spec.split(QLatin1Char(';'));
    writeFile(zone + QStringLiteral("temp"), parts.at(0).toUtf8() + "\n");
    // Without a semicolon, as in "95000", the list is empty and the zone gets a temp file but no
    // trip files.
    const QStringList trips = parts.size() > 1 ? parts.at(1).split(QLatin1Char(',')) : QStringList();
    for (int trip = 0; trip < trips.size(); ++trip) {
        const QStringList pair = trips.at(trip).split(QLatin1Char('='));
        // The position in the list becomes the trip number: "passive=80000,hot=90000" puts 80000
        // in trip_point_0_temp and 90000 in trip_point_1_temp.
        writeFile(zone + QStringLiteral("trip_point_%1_type").arg(trip), pair.at(0).toUtf8() + "\n");
        writeFile(zone + QStringLiteral("trip_point_%1_temp").arg(trip), pair.at(1).toUtf8() + "\n");
    }
}

} // namespace

class TestSystemFacts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thermalState_data() {
        QTest::addColumn<QStringList>("zones");
        QTest::addColumn<QString>("state");
        const QString trips = QStringLiteral("passive=80000,hot=90000,critical=100000");
        QTest::newRow("no zones") << QStringList{} << "unknown";
        QTest::newRow("unreadable temperature") << QStringList{QStringLiteral("n/a;") + trips} << "unknown";
        QTest::newRow("cool") << QStringList{QStringLiteral("45000;") + trips} << "nominal";
        QTest::newRow("no trip points") << QStringList{QStringLiteral("95000")} << "nominal";
        // Exactly at the passive limit, so reaching a limit counts as well as passing it.
        QTest::newRow("passive reached") << QStringList{QStringLiteral("80000;") + trips} << "fair";
        QTest::newRow("hot") << QStringList{QStringLiteral("91000;") + trips} << "serious";
        // Zone 0 is cool and zone 1 is past 100000, so judging by the first zone alone would give
        // "nominal".
        QTest::newRow("hottest zone wins")
            << QStringList{QStringLiteral("40000;") + trips, QStringLiteral("100500;") + trips} << "critical";
    }

    void thermalState() {
        QFETCH(QStringList, zones);
        QFETCH(QString, state);
        QTemporaryDir root;
        for (int i = 0; i < zones.size(); ++i)
            writeZone(root.path(), i, zones.at(i));
        QCOMPARE(platform::thermalState(root.path()), state);
    }

    void hardwareModel() {
        QTemporaryDir root;
        // With no file there yet, the result is an empty optional, not an empty string.
        QVERIFY(!platform::hardwareModel(root.path()));
        writeFile(root.filePath(QStringLiteral("product_name")), "ThinkPad X1 Carbon\n");
        QCOMPARE(platform::hardwareModel(root.path()), std::optional<QString>(QStringLiteral("ThinkPad X1 Carbon")));
    }
};

QTEST_GUILESS_MAIN(TestSystemFacts)
#include "TestSystemFacts.moc"
