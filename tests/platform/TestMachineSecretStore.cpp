// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MachineSecretStore.h"
#include "support/MachineSecretFixture.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// Checks that MachineSecretStore returns an item only while the item and the folders above it are
// as root provisioned them, and that service and account names cannot reach outside their folder.
// The main test provisions a store through MachineSecretFixture, changes one thing with apply,
// then reads the item back. Each refusal is expected as an empty optional. The whole class is
// skipped where the fixture cannot provision, since the files must belong to root.
const QString service = QStringLiteral("com.vantrel.macos");
const QString account = QStringLiteral("llm-api-key");
// Used as both user and group id in the chown calls; what matters is that it is not 0, which is
// root.
constexpr uid_t nobody = 65534;

// Each value but none stands for a single departure from the provisioned state, so a refused read
// points to one cause.
enum class Tamper {
    none,
    itemGroupWritable,
    itemOtherWritable,
    itemNotRootOwned,
    itemIsSymlink,
    serviceFolderWorldWritable,
    rootFolderNotRootOwned,
    itemMissing
};

// The item must already be provisioned. By default a failing QVERIFY marks the test as failed but
// leaves just this helper, so the calling test still runs on to its read.
void apply(Tamper tamper, const test::MachineSecretFixture& store, const QString& elsewhere) {
    const QByteArray item = QFile::encodeName(store.itemPath(service, account));
    switch (tamper) {
    case Tamper::none:
        break;
    // Mode 0664 adds write permission for the group alone, and 0646 below for others alone, so
    // each bit is tested separately.
    case Tamper::itemGroupWritable:
        ::chmod(item.constData(), 0664);
        break;
    case Tamper::itemOtherWritable:
        ::chmod(item.constData(), 0646);
        break;
    case Tamper::itemNotRootOwned:
        QVERIFY(::chown(item.constData(), nobody, nobody) == 0);
        break;
    case Tamper::itemIsSymlink:
        // The file moves out of the store and a link takes its place. The content can still be
        // reached through the link, so it is the link itself that must be refused.
        QVERIFY(QFile::rename(store.itemPath(service, account), elsewhere));
        QVERIFY(QFile::link(elsewhere, store.itemPath(service, account)));
        break;
    // The item keeps its own mode and owner; write permission on its folder is enough to refuse
    // it, since that would let others replace the file.
    case Tamper::serviceFolderWorldWritable:
        ::chmod(QFile::encodeName(store.serviceFolder(service)).constData(), 0777);
        break;
    case Tamper::rootFolderNotRootOwned:
        QVERIFY(::chown(QFile::encodeName(store.root()).constData(), nobody, nobody) == 0);
        break;
    case Tamper::itemMissing:
        QVERIFY(QFile::remove(store.itemPath(service, account)));
        break;
    }
}

} // namespace

class TestMachineSecretStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A skip in initTestCase skips every test of the class, including those that provision
        // nothing.
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
    }

    void readsOnlyWhatRootProvisioned_data() {
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<bool>("readable");
        QTest::newRow("provisioned by root") << Tamper::none << true;
        QTest::newRow("item writable by group") << Tamper::itemGroupWritable << false;
        QTest::newRow("item writable by others") << Tamper::itemOtherWritable << false;
        QTest::newRow("item owned by a user") << Tamper::itemNotRootOwned << false;
        QTest::newRow("item is a symbolic link") << Tamper::itemIsSymlink << false;
        QTest::newRow("service folder writable by all") << Tamper::serviceFolderWorldWritable << false;
        QTest::newRow("store folder owned by a user") << Tamper::rootFolderNotRootOwned << false;
        QTest::newRow("no item") << Tamper::itemMissing << false;
    }
    void readsOnlyWhatRootProvisioned() {
        QFETCH(Tamper, tamper);
        QFETCH(bool, readable);
        test::MachineSecretFixture fixture;
        QTemporaryDir elsewhere;
        const QByteArray secret("sk-machine-wide\n");
        fixture.provision(service, account, secret);
        // Must come after provisioning and before the read, as it alters files that already exist.
        apply(tamper, fixture, elsewhere.filePath(QStringLiteral("target")));

        const std::optional<QByteArray> value = MachineSecretStore(fixture.root()).read(service, account);
        QCOMPARE(value.has_value(), readable);
        if (readable)
            QCOMPARE(*value, secret); // exact bytes, the line break included
    }

    void missingStoreYieldsNothing() {
        // The temporary folder exists but the store folder inside it does not, which gives the
        // same empty result as a missing item.
        QTemporaryDir dir;
        QCOMPARE(MachineSecretStore(dir.filePath(QStringLiteral("absent"))).read(service, account), std::nullopt);
    }

    void namesCannotLeaveTheServiceFolder_data() {
        QTest::addColumn<QString>("serviceName");
        QTest::addColumn<QString>("accountName");
        QTest::newRow("parent account") << service << QStringLiteral("../other/llm-api-key");
        QTest::newRow("nested account") << service << QStringLiteral("sub/llm-api-key");
        QTest::newRow("dot service") << QStringLiteral("..") << account;
        QTest::newRow("empty account") << service << QString();
    }
    void namesCannotLeaveTheServiceFolder() {
        QFETCH(QString, serviceName);
        QFETCH(QString, accountName);
        test::MachineSecretFixture fixture;
        fixture.provision(service, account, "secret");
        // A second service next to the first gives the name with ../other an item it could reach,
        // so an empty result is not simply due to a missing file.
        fixture.provision(QStringLiteral("other"), account, "secret");
        QCOMPARE(MachineSecretStore(fixture.root()).read(serviceName, accountName), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestMachineSecretStore)
#include "TestMachineSecretStore.moc"
