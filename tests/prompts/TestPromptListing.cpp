// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/GalleryListing.h"
#include "prompts/PresetListing.h"

#include <QTest>

using namespace vantrel;
using GalleryListing::LibraryState;

namespace {

// Checks the pure functions that filter gallery prompts and turn prompts and presets into display
// text and states. Small builders create the input, and ids() reduces a filtered list to strings
// that compare easily. Most tests are table driven: a _data slot fills rows, and the slot of the
// same base name runs once per row, fetching the columns by name. Nothing is stored between tests,
// so rows can be added or reordered freely.
GalleryPrompt galleryPrompt(const QString& id) {
    GalleryPrompt prompt;
    prompt.galleryId = id;
    prompt.version = 1;
    prompt.title = id + QStringLiteral(" title");
    prompt.body = id + QStringLiteral(" body");
    return prompt;
}

/// Five prompts, each findable through one field alone.
QList<GalleryPrompt> catalog() {
    QList<GalleryPrompt> prompts;
    // Replacing the helper's "a title" takes the word "title" out of this prompt, which is why the
    // "title" query expects b to f and not a.
    GalleryPrompt titled = galleryPrompt(QStringLiteral("a"));
    titled.title = QStringLiteral("Discharge summary");
    GalleryPrompt described = galleryPrompt(QStringLiteral("b"));
    described.description = QStringLiteral("For the ward round");
    GalleryPrompt specialised = galleryPrompt(QStringLiteral("c"));
    specialised.specialty = QStringLiteral("Cardiology");
    GalleryPrompt authored = galleryPrompt(QStringLiteral("d"));
    authored.author = QStringLiteral("Dr Okafor");
    GalleryPrompt tagged = galleryPrompt(QStringLiteral("e"));
    tagged.tags = {QStringLiteral("format-soap-note")};
    GalleryPrompt bodied = galleryPrompt(QStringLiteral("f"));
    // The helper's body is replaced here, so "anticoagulant" occurs in this body and in no other
    // field of the catalog.
    bodied.body = QStringLiteral("List every anticoagulant dose.");
    return {titled, described, specialised, authored, tagged, bodied};
}

// Keeps the order of the input, so comparing the result checks the order of the filtered prompts
// as well as which ones matched.
QStringList ids(const QList<GalleryPrompt>& prompts) {
    QStringList result;
    for (const GalleryPrompt& prompt : prompts)
        result.append(prompt.galleryId);
    return result;
}

} // namespace

// Qt Test finds the private slots by name through the meta-object, so a test and its table must
// keep the same base name, with _data at the end of the table's.
class TestPromptListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Except for the blank, shared-title and no-match rows, each query matches one field of one
    // prompt, so a field dropped from the search fails the row that relies on it.
    void filterSearchesEveryField_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank shows all") << QStringLiteral("  \n ") << QStringList{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("title") << QStringLiteral("discharge") << QStringList{"a"};
        QTest::newRow("description") << QStringLiteral("WARD") << QStringList{"b"};
        QTest::newRow("specialty, any case") << QStringLiteral("CARDIO") << QStringList{"c"};
        QTest::newRow("author") << QStringLiteral("okafor") << QStringList{"d"};
        QTest::newRow("tag") << QStringLiteral("soap") << QStringList{"e"};
        QTest::newRow("body only") << QStringLiteral("anticoagulant") << QStringList{"f"};
        QTest::newRow("trimmed") << QStringLiteral("  okafor\t") << QStringList{"d"};
        // One query can match several prompts, and the result keeps catalog order.
        QTest::newRow("title text of every prompt") << QStringLiteral("title") << QStringList{"b", "c", "d", "e", "f"};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList{};
    }
    void filterSearchesEveryField() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(GalleryListing::filteredPrompts(catalog(), query)), expected);
    }

    // An update is offered when the gallery's version is greater than the copy's. A copy without a
    // version counts as 0, so gallery 1 gives updateAvailable while 0 and -1 give added.
    void libraryStateComparesVersions_data() {
        QTest::addColumn<bool>("inLibrary");
        QTest::addColumn<std::optional<qint64>>("copyVersion");
        QTest::addColumn<qint64>("galleryVersion");
        QTest::addColumn<LibraryState>("expected");
        QTest::newRow("not in library") << false << std::optional<qint64>() << qint64(1) << LibraryState::notInLibrary;
        QTest::newRow("absent counts as 0, gallery 0")
            << true << std::optional<qint64>() << qint64(0) << LibraryState::added;
        QTest::newRow("absent counts as 0, gallery -1")
            << true << std::optional<qint64>() << qint64(-1) << LibraryState::added;
        QTest::newRow("absent counts as 0, gallery 1")
            << true << std::optional<qint64>() << qint64(1) << LibraryState::updateAvailable;
        QTest::newRow("same") << true << std::optional<qint64>(2) << qint64(2) << LibraryState::added;
        // A copy ahead of the gallery, 3 against 2, is still added: a mere difference in version
        // is not enough for an update.
        QTest::newRow("copy newer") << true << std::optional<qint64>(3) << qint64(2) << LibraryState::added;
        QTest::newRow("gallery newer") << true << std::optional<qint64>(2) << qint64(3)
                                       << LibraryState::updateAvailable;
    }
    void libraryStateComparesVersions() {
        QFETCH(bool, inLibrary);
        QFETCH(std::optional<qint64>, copyVersion);
        QFETCH(qint64, galleryVersion);
        QFETCH(LibraryState, expected);
        GalleryPrompt prompt = galleryPrompt(QStringLiteral("g"));
        prompt.version = galleryVersion;
        std::optional<PromptPreset> copy;
        if (inLibrary) {
            // A copy that exists but has no version is a different case from no copy at all, so
            // the preset is created first and its optional version set separately.
            copy = PromptPreset();
            copy->galleryVersion = copyVersion;
        }
        QCOMPARE(GalleryListing::libraryState(prompt, copy), expected);
    }

    // Tags are joined by a middle dot with a space on either side, while three spaces part the
    // author from the tags. With one part absent, no separator is left over.
    void detailLineJoinsAuthorAndTags_data() {
        QTest::addColumn<std::optional<QString>>("author");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("neither") << std::optional<QString>() << QStringList{} << QString();
        QTest::newRow("tags only") << std::optional<QString>() << QStringList{"soap", "icu"}
                                   << QStringLiteral("soap \u00b7 icu");
        QTest::newRow("author only") << std::optional<QString>(QStringLiteral("Ana")) << QStringList{}
                                     << QStringLiteral("by Ana");
        QTest::newRow("both") << std::optional<QString>(QStringLiteral("Ana")) << QStringList{"soap"}
                              << QStringLiteral("by Ana   soap");
    }
    void detailLineJoinsAuthorAndTags() {
        QFETCH(std::optional<QString>, author);
        QFETCH(QStringList, tags);
        QFETCH(QString, expected);
        GalleryPrompt prompt = galleryPrompt(QStringLiteral("g"));
        prompt.author = author;
        prompt.tags = tags;
        QCOMPARE(GalleryListing::detailLine(prompt), expected);
    }

    // The words domain-, format- and tone- are dropped, hyphens become spaces, and each word gets
    // one capital with the rest lowered, so "format-soap-note" reads "Soap Note" and "ICU" reads
    // "Icu".
    void tagChipReadsAsWords_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("domain") << QStringLiteral("domain-cardiology") << QStringLiteral("Cardiology");
        QTest::newRow("format, two words") << QStringLiteral("format-soap-note") << QStringLiteral("Soap Note");
        QTest::newRow("tone") << QStringLiteral("tone-formal") << QStringLiteral("Formal");
        QTest::newRow("plain") << QStringLiteral("General") << QStringLiteral("General");
        QTest::newRow("capitals lowered") << QStringLiteral("ICU") << QStringLiteral("Icu");
        // The category word goes even in the middle of a tag: "x-domain-y" loses "domain-",
        // leaving "x-y", which reads "X Y".
        QTest::newRow("prefix inside") << QStringLiteral("x-domain-y") << QStringLiteral("X Y");
    }
    void tagChipReadsAsWords() {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(PresetListing::tagChip(tag), expected);
    }

    void countTextIsSingularOnlyForOne_data() {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QString>("expected");
        // Zero takes the plural form, so a test for "more than one" would be wrong here.
        QTest::newRow("0") << qsizetype(0) << QStringLiteral("0 prompts");
        QTest::newRow("1") << qsizetype(1) << QStringLiteral("1 prompt");
        QTest::newRow("7") << qsizetype(7) << QStringLiteral("7 prompts");
    }
    void countTextIsSingularOnlyForOne() {
        QFETCH(qsizetype, count);
        QFETCH(QString, expected);
        QCOMPARE(PresetListing::countText(count), expected);
    }

    void rowTitleAndBadges() {
        PromptPreset preset;
        QCOMPARE(PresetListing::rowTitle(preset), QStringLiteral("(untitled)"));
        preset.title = QStringLiteral("  ");
        // The placeholder stands in for an empty title only; a title of two spaces is returned
        // untrimmed.
        QCOMPARE(PresetListing::rowTitle(preset), QStringLiteral("  "));
        preset.source = QStringLiteral("Gallery");
        // The source is compared with case, so "Gallery" does not count as the gallery.
        QVERIFY(!PresetListing::isFromGallery(preset));
        preset.source = QStringLiteral("gallery");
        QVERIFY(PresetListing::isFromGallery(preset));
        preset.id = QStringLiteral("Soap");
        // Ids are compared with case too: "Soap" and "soap" are different presets.
        QVERIFY(!PresetListing::isActive(preset, QStringLiteral("soap")));
        QVERIFY(PresetListing::isActive(preset, QStringLiteral("Soap")));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPromptListing)
#include "TestPromptListing.moc"
