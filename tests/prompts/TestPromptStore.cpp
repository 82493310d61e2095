// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PromptStore.h"

#include "core/Settings.h"
#include "prompts/PromptSeeds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace vantrel;

class TestPromptStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;

    QString writeFolder(const QByteArray& seed, const QByteArray& presets) {
        const QString folder = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(folder);
        auto write = [&folder](const char* name, const QByteArray& bytes) {
            if (bytes.isNull())
                return;
            QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("user-seed.json", seed);
        write("PromptPresets.json", presets);
        return folder;
    }

    static QStringList ids(const QList<PromptPreset>& presets) {
        QStringList result;
        for (const PromptPreset& preset : presets)
            result.append(preset.id + (preset.isDefault ? QStringLiteral("*") : QString()));
        return result;
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
    }

    void defaultsComeFromTheFirstUsableSource_data() {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QByteArray>("presets");
        QTest::addColumn<QStringList>("expected");
        const QByteArray shipped = R"([{"id": "a", "title": "A", "body": "x", "isDefault": true}, {"id": "b", "title": "B", "body": "y", "isDefault": true}])";
        auto entry = [](const char* name, int order, bool enabled, bool system) {
            return QStringLiteral("{\"name\": \"%1\", \"enabled\": %2, \"isSystem\": %3, \"sortOrder\": %4, "
                                  "\"systemPrompt\": \"p\", \"tags\": []}")
                .arg(QString::fromUtf8(name), enabled ? QStringLiteral("true") : QStringLiteral("false"),
                     system ? QStringLiteral("true") : QStringLiteral("false"), QString::number(order))
                .toUtf8();
        };
        QTest::newRow("seed sorted, first is default")
            << "{\"prompts\": [" + entry("Letter", 2, true, false) + "," + entry("Clinical Polish (Local)", 1, true, false) +
                   "," + entry("letter", 2, true, false) + "," + entry("Off", 0, false, false) + "]}"
            << shipped << QStringList{"clinical-polish-local*", "letter", "letter"};
        QTest::newRow("system entry first: no default")
            << "{\"prompts\": [" + entry("Sys", 0, true, true) + "," + entry("Next", 1, true, false) + "]}" << shipped
            << QStringList{"sys", "next"};
        QTest::newRow("every seed entry disabled") << "{\"prompts\": [" + entry("Off", 0, false, false) + "]}" << shipped
                                                   << QStringList{"a*", "b*"};
        QTest::newRow("seed entry without tags")
            << QByteArray(R"({"prompts": [{"name": "N", "enabled": true, "isSystem": false, "sortOrder": 0, "systemPrompt": "p"}]})")
            << shipped << QStringList{"a*", "b*"};
        QTest::newRow("nothing usable") << QByteArray("not json") << QByteArray("[]") << QStringList{"proofread*"};
    }
    void defaultsComeFromTheFirstUsableSource() {
        QFETCH(QByteArray, seed);
        QFETCH(QByteArray, presets);
        QFETCH(QStringList, expected);
        PromptStore store(*m_settings, {writeFolder(seed, presets)});
        QCOMPARE(ids(store.items()), expected);
    }

    void unreadableOrEmptyLibraryIsReplacedByTheDefaultsAndSaved_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty array") << QStringLiteral("[]");
        QTest::newRow("element without isDefault") << QStringLiteral(R"([{"id": "x", "title": "X", "body": "b", "tags": []}])");
    }
    void unreadableOrEmptyLibraryIsReplacedByTheDefaultsAndSaved() {
        QFETCH(QString, stored);
        m_settings->setValue(SettingsKeys::promptLibrary, stored);
        const QString folder = writeFolder({}, R"([{"id": "a", "title": "A", "body": "x", "isDefault": true}])");
        PromptStore store(*m_settings, {folder});
        QCOMPARE(ids(store.items()), QStringList{"a*"});
        QCOMPARE(ids(PromptStore(*m_settings, {}).items()), QStringList{"a*"}); // saved, not rebuilt
    }

    void localPolishIsAppendedToAnOlderLibraryOnce() {
        const QString folder = writeFolder({}, R"([{"id": "clinical-polish-local", "title": "L", "body": "x", "isDefault": false}])");
        m_settings->setValue(SettingsKeys::promptLibrary, QStringLiteral(R"([{"id": "mine", "title": "M", "body": "b", "tags": [], "isDefault": true}])"));
        {
            PromptStore store(*m_settings, {folder});
            QCOMPARE(ids(store.items()), (QStringList{"mine*", "clinical-polish-local"}));
            store.remove(QStringLiteral("clinical-polish-local"));
        }
        PromptStore again(*m_settings, {folder});
        QCOMPARE(ids(again.items()), QStringList{"mine*"});
    }

    void addAndUpdateKeepOneDefault() {
        PromptStore store(*m_settings, {writeFolder({}, R"([{"id": "clinical-polish", "title": "A", "body": "x", "isDefault": true}])")});
        PromptPreset added;
        added.id = QStringLiteral("   ");
        added.title = QStringLiteral("Clinical polish");
        added.isDefault = true;
        store.add(added);
        QCOMPARE(ids(store.items()), (QStringList{"clinical-polish", "clinical-polish-2*"}));
        PromptPreset changed = store.items().first();
        changed.isDefault = true;
        store.update(changed);
        QCOMPARE(ids(store.items()), (QStringList{"clinical-polish*", "clinical-polish-2"}));
        changed.id = QStringLiteral("missing");
        store.update(changed);
        QCOMPARE(store.items().size(), 2);
    }

    void uniqueIdsAreNumbered_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty title") << QString() << QStringList{} << QStringLiteral("prompt");
        QTest::newRow("taken") << QString() << QStringList{"prompt"} << QStringLiteral("prompt-2");
        QTest::newRow("no letters") << QStringLiteral("***") << QStringList{"prompt", "prompt-2"} << QStringLiteral("prompt-3");
        QTest::newRow("slug") << QStringLiteral("--A  b--") << QStringList{} << QStringLiteral("a-b");
        QTest::newRow("accents separate") << QStringLiteral("Caf\u00e9 note") << QStringList{} << QStringLiteral("caf-note");
    }
    void uniqueIdsAreNumbered() {
        QFETCH(QString, title);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QCOMPARE(PromptSeeds::uniquePresetID(title, existing), expected);
    }

    void shippedResourcesAreReadable() {
        const auto seeded = PromptSeeds::loadUserSeed({QStringLiteral(":/prompts")});
        QVERIFY(seeded && !seeded->isEmpty());
        QVERIFY(std::any_of(seeded->cbegin(), seeded->cend(), [](const PromptPreset& p) { return p.id == QLatin1String("clinical-polish-local"); }));
        const auto shipped = PromptSeeds::loadShippedPresets({QStringLiteral(":/prompts")});
        QVERIFY(shipped && !shipped->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPromptStore)
#include "TestPromptStore.moc"
