// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "prompts/PromptSeeds.h"
#include "prompts/PromptStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace vantrel;

// Checks how the prompt store picks its first contents, keeps its default mark, saves changes and
// merges gallery imports. init() gives each run a new settings file, and writeFolder() makes a
// folder with the seed and preset files that a store reads when its saved library is unusable.
// Tests then change the store through its methods and compare ids() of its items. Opening a second
// store on the same settings with no folders shows what was really saved, since that store has no
// files to rebuild from.
class TestPromptStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Replaced by init() before each run. The stores are locals of the test functions, so they are
    // gone before the settings they were built on.
    std::unique_ptr<Settings> m_settings;

    // A null array means the file is not created, which is how a test passes {} to leave one
    // source out; an empty but non-null array would create an empty file. The random folder name
    // keeps runs apart inside the shared m_dir.
    QString writeFolder(const QByteArray& seed, const QByteArray& presets) {
        const QString folder = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(folder);
        auto write = [&folder](const char* name, const QByteArray& bytes) {
            if (bytes.isNull())
                return;
            // The file object is local to the lambda, so it is flushed and closed on return,
            // before a store reads the folder.
            QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
            // QVERIFY returns without a value on failure, so it compiles in this void lambda but
            // would not directly in writeFolder(), which returns a string.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("user-seed.json", seed);
        write("PromptPresets.json", presets);
        return folder;
    }

    // Adds a star to the id of a default preset, so one list comparison covers order, ids and
    // default marks: "a*" is preset a as the default.
    static QStringList ids(const QList<PromptPreset>& presets) {
        QStringList result;
        for (const PromptPreset& preset : presets)
            result.append(preset.id + (preset.isDefault ? QStringLiteral("*") : QString()));
        return result;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no saved library carries
    // over from one row to the next.
    void init() {
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
    }

    // The sources are tried in order: the user seed, then the shipped presets, then a single
    // built-in preset with the id proofread.
    void defaultsComeFromTheFirstUsableSource_data() {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QByteArray>("presets");
        QTest::addColumn<QStringList>("expected");
        // Both entries are marked default, and the rows that fall back to this list expect both
        // stars, so the marks are taken from the file as they are.
        const QByteArray shipped =
            R"([{"id": "a", "title": "A", "body": "x", "isDefault": true}, {"id": "b", "title": "B", "body": "y", "isDefault": true}])";
        // The name is put into the JSON unescaped, so a quote or backslash in it would break the
        // document. Passing all four values to one arg() call keeps a percent sign in a name from
        // being taken for a placeholder.
        auto entry = [](const char* name, int order, bool enabled, bool system) {
            return QStringLiteral("{\"name\": \"%1\", \"enabled\": %2, \"isSystem\": %3, \"sortOrder\": %4, "
                                  "\"systemPrompt\": \"p\", \"tags\": []}")
                .arg(QString::fromUtf8(name), enabled ? QStringLiteral("true") : QStringLiteral("false"),
                     system ? QStringLiteral("true") : QStringLiteral("false"), QString::number(order))
                .toUtf8();
        };
        // Off has the lowest sort order but is disabled, so it is dropped and Clinical Polish
        // (Local), order 1, comes first and becomes the default. "Letter" and "letter" both reduce
        // to the id letter, so the second becomes letter-2.
        QTest::newRow("seed sorted, first is default")
            << "{\"prompts\": [" + entry("Letter", 2, true, false) + "," +
                   entry("Clinical Polish (Local)", 1, true, false) + "," + entry("letter", 2, true, false) + "," +
                   entry("Off", 0, false, false) + "]}"
            << shipped << QStringList{"clinical-polish-local*", "letter", "letter-2"};
        QTest::newRow("names without letters get numbered ids")
            << "{\"prompts\": [" + entry("***", 0, true, false) + "," + entry("!!", 1, true, false) + "]}" << shipped
            << QStringList{"prompt*", "prompt-2"};
        // A system entry in first place does not become the default, and the mark does not pass on
        // to the next entry either.
        QTest::newRow("system entry first: no default")
            << "{\"prompts\": [" + entry("Sys", 0, true, true) + "," + entry("Next", 1, true, false) + "]}" << shipped
            << QStringList{"sys", "next"};
        // A seed that parses but has no enabled entry counts as unusable, so the shipped presets
        // are used.
        QTest::newRow("every seed entry disabled")
            << "{\"prompts\": [" + entry("Off", 0, false, false) + "]}" << shipped << QStringList{"a*", "b*"};
        // The tags key is required: one entry without it makes the store pass over the seed
        // instead of reading the tags as empty.
        QTest::newRow("seed entry without tags")
            << QByteArray(
                   R"({"prompts": [{"name": "N", "enabled": true, "isSystem": false, "sortOrder": 0, "systemPrompt": "p"}]})")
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
        // The entry lacks isDefault, so the stored text is valid JSON but not a readable library,
        // and preset x does not survive.
        QTest::newRow("element without isDefault")
            << QStringLiteral(R"([{"id": "x", "title": "X", "body": "b", "tags": []}])");
    }
    void unreadableOrEmptyLibraryIsReplacedByTheDefaultsAndSaved() {
        QFETCH(QString, stored);
        m_settings->setValue(SettingsKeys::promptLibrary, stored);
        const QString folder = writeFolder({}, R"([{"id": "a", "title": "A", "body": "x", "isDefault": true}])");
        PromptStore store(*m_settings, {folder});
        QCOMPARE(ids(store.items()), QStringList{"a*"});
        // Without folders, a store that found nothing saved would hold proofread instead, so a*
        // here can only come from the settings.
        QCOMPARE(ids(PromptStore(*m_settings, {}).items()), QStringList{"a*"}); // saved, not rebuilt
    }

    // A saved library that lacks clinical-polish-local gains it at the end, without touching the
    // user's default. That it was added must be remembered apart from the list, or a preset the
    // user deleted would return at the next start.
    void localPolishIsAppendedToAnOlderLibraryOnce() {
        const QString folder =
            writeFolder({}, R"([{"id": "clinical-polish-local", "title": "L", "body": "x", "isDefault": false}])");
        m_settings->setValue(
            SettingsKeys::promptLibrary,
            QStringLiteral(R"([{"id": "mine", "title": "M", "body": "b", "tags": [], "isDefault": true}])"));
        {
            PromptStore store(*m_settings, {folder});
            QCOMPARE(ids(store.items()), (QStringList{"mine*", "clinical-polish-local"}));
            store.remove(QStringLiteral("clinical-polish-local"));
        }
        // Uses the same folder, so the preset is still there to be appended; its absence shows
        // that the removal was respected.
        PromptStore again(*m_settings, {folder});
        QCOMPARE(ids(again.items()), QStringList{"mine*"});
    }

    void addAndUpdateKeepOneDefault() {
        PromptStore store(
            *m_settings,
            {writeFolder({}, R"([{"id": "clinical-polish", "title": "A", "body": "x", "isDefault": true}])")});
        PromptPreset added;
        // An id of spaces counts as none, so one is made from the title: "Clinical polish" gives
        // clinical-polish, which is taken, hence clinical-polish-2.
        added.id = QStringLiteral("   ");
        added.title = QStringLiteral("Clinical polish");
        added.isDefault = true;
        store.add(added);
        QCOMPARE(ids(store.items()), (QStringList{"clinical-polish", "clinical-polish-2*"}));
        // A copy, so the edit reaches the store only through update(), which finds the preset by
        // id and clears the default mark on the others.
        PromptPreset changed = store.items().first();
        changed.isDefault = true;
        store.update(changed);
        QCOMPARE(ids(store.items()), (QStringList{"clinical-polish*", "clinical-polish-2"}));
        // An update with an unknown id is ignored; it does not add a preset.
        changed.id = QStringLiteral("missing");
        store.update(changed);
        QCOMPARE(store.items().size(), 2);
    }

    // Both names reduce to letter, and the numbered second id is what lets update() and remove()
    // tell the two presets apart.
    void deletingAndEditingADefaultReachOnlyThatPreset() {
        const QByteArray seed = R"({"prompts": [
            {"name": "Letter", "enabled": true, "isSystem": false, "sortOrder": 0, "systemPrompt": "a", "tags": []},
            {"name": "letter", "enabled": true, "isSystem": false, "sortOrder": 1, "systemPrompt": "b", "tags": []}]})";
        PromptStore store(*m_settings, {writeFolder(seed, {})});
        PromptPreset edited = store.items().at(1);
        edited.body = QStringLiteral("changed");
        store.update(edited);
        QCOMPARE(store.items().at(0).body, QStringLiteral("a"));
        QCOMPARE(store.items().at(1).body, QStringLiteral("changed"));
        store.remove(QStringLiteral("letter"));
        // No star: deleting the default does not make the remaining preset the default.
        QCOMPARE(ids(store.items()), QStringList{"letter-2"});
    }

    void removeAtDeletesOneOfPresetsSharingAnId() {
        PromptStore store(*m_settings,
                          {writeFolder({}, R"([{"id": "x", "title": "X", "body": "b", "isDefault": false}])")});
        PromptPreset twin = store.items().first();
        twin.body = QStringLiteral("twin");
        store.add(twin); // an id given by the caller is kept, even when taken
        // Both presets have the id x, so only a position can say which one to delete; the twin
        // moves up to index 0.
        store.removeAt(0);
        QCOMPARE(store.items().size(), 1);
        QCOMPARE(store.items().first().body, QStringLiteral("twin"));
        // A position past the end is ignored and leaves the list as it was.
        store.removeAt(5);
        QCOMPARE(store.items().size(), 1);
        QCOMPARE(PromptStore(*m_settings, {}).items().size(), 1); // saved
    }

    // Importing the same gallery id again refreshes the existing copy instead of adding one.
    // Title, body, version and the chunking flag come from the gallery, while the preset id,
    // provider, model and default mark stay with the user's copy.
    void galleryImportMergesIntoOneCopy() {
        PromptStore store(*m_settings,
                          {writeFolder({}, R"([{"id": "mine", "title": "M", "body": "b", "isDefault": true}])")});
        GalleryPrompt prompt;
        prompt.galleryId = QStringLiteral("g-soap");
        prompt.version = 1;
        prompt.title = QStringLiteral("SOAP note");
        prompt.body = QStringLiteral("first body");
        prompt.tags = {QStringLiteral("format-soap-note")};
        const PromptPreset added = store.importGalleryPrompt(prompt);
        // The preset id is made from the title "SOAP note", not from the gallery id g-soap, which
        // is kept for finding the copy later.
        QCOMPARE(added.id, QStringLiteral("soap-note"));
        QCOMPARE(added.source, QStringLiteral("gallery"));
        QCOMPARE(added.isDefault, false);
        QCOMPARE(added.providerId, std::nullopt);

        PromptPreset chosen = store.items().last();
        chosen.providerId = QStringLiteral("bedrock-au");
        chosen.modelId = QStringLiteral("claude-haiku-4-5");
        chosen.isDefault = true;
        // A local title is not kept: the second import puts the gallery's title back.
        chosen.title = QStringLiteral("My title");
        store.update(chosen);

        prompt.version = 3;
        prompt.body = QStringLiteral("new body");
        prompt.allowsChunking = true;
        store.importGalleryPrompt(prompt);
        QCOMPARE(store.items().size(), 2);
        const PromptPreset copy = store.items().last();
        QCOMPARE(copy.id, QStringLiteral("soap-note"));
        QCOMPARE(copy.body, QStringLiteral("new body"));
        QCOMPARE(copy.title, QStringLiteral("SOAP note"));
        QCOMPARE(copy.galleryVersion, 3);
        QCOMPARE(copy.allowsChunking, true);
        QCOMPARE(copy.providerId, QStringLiteral("bedrock-au"));
        QCOMPARE(copy.modelId, QStringLiteral("claude-haiku-4-5"));
        QCOMPARE(copy.isDefault, true);
        // Marking the imported copy as default through update() took the mark from mine.
        QCOMPARE(store.items().first().isDefault, false);
        // Compares whole presets, so a field lost between saving and loading would show up here if
        // equality covers it.
        QCOMPARE(PromptStore(*m_settings, {}).items().last(), copy); // saved
    }

    void galleryImportOfATakenSlugGetsTheNextNumber() {
        PromptStore store(*m_settings,
                          {writeFolder({}, R"([{"id": "referral-letter", "title": "R", "body": "b", "isDefault": true},
            {"id": "referral-letter-2", "title": "R2", "body": "b", "isDefault": false}])")});
        GalleryPrompt prompt;
        prompt.galleryId = QStringLiteral("g-ref");
        prompt.title = QStringLiteral("Referral letter");
        prompt.body = QStringLiteral("body");
        // referral-letter and referral-letter-2 are both taken, so the search for a free number
        // ends at 3.
        QCOMPARE(store.importGalleryPrompt(prompt).id, QStringLiteral("referral-letter-3"));
        QCOMPARE(store.presetForGalleryId(QStringLiteral("g-ref"))->id, QStringLiteral("referral-letter-3"));
    }

    void uniqueIdsAreNumbered_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty title") << QString() << QStringList{} << QStringLiteral("prompt");
        QTest::newRow("taken") << QString() << QStringList{"prompt"} << QStringLiteral("prompt-2");
        QTest::newRow("no letters") << QStringLiteral("***") << QStringList{"prompt", "prompt-2"}
                                    << QStringLiteral("prompt-3");
        // Letters are lowered, a run of other characters becomes one hyphen, and hyphens at either
        // end are dropped, so "--A  b--" gives a-b.
        QTest::newRow("slug") << QStringLiteral("--A  b--") << QStringList{} << QStringLiteral("a-b");
        // The accented letter is not turned into a plain e but separates, and together with the
        // space after it yields a single hyphen.
        QTest::newRow("accents separate")
            << QStringLiteral("Caf\u00e9 note") << QStringList{} << QStringLiteral("caf-note");
    }
    void uniqueIdsAreNumbered() {
        QFETCH(QString, title);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QCOMPARE(PromptSeeds::uniquePresetID(title, existing), expected);
    }

    // Reads the files under the Qt resource path :/prompts, so they must be built into the test
    // program.
    void shippedResourcesAreReadable() {
        const auto seeded = PromptSeeds::loadUserSeed({QStringLiteral(":/prompts")});
        QVERIFY(seeded && !seeded->isEmpty());
        // The store appends this preset to older libraries by its id, so renaming the entry in the
        // seed would break that step.
        QVERIFY(std::any_of(seeded->cbegin(), seeded->cend(),
                            [](const PromptPreset& p) { return p.id == QLatin1String("clinical-polish-local"); }));
        const auto shipped = PromptSeeds::loadShippedPresets({QStringLiteral(":/prompts")});
        QVERIFY(shipped && !shipped->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPromptStore)
#include "TestPromptStore.moc"
