// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugLexicon.h"
#include "medication/DrugLexiconFormat.h"
#include "medication/DrugNames.h"
#include "resources/AppIconLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>
#include <sys/stat.h>

using namespace vantrel;

namespace {

DrugEntry entry(const QString& name, const QStringList& strengths = {}, const QStringList& brands = {}) {
    return DrugEntry{name, {}, brands, strengths};
}

} // namespace

class TestDrugLexicon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        // What a failed test left: the next one starts without a list.
        const QString path = appSupportDirectory() + QStringLiteral("/drug-lexicon.json");
        for (const QString& name : {path, path + QStringLiteral(".unreadable"), path + QStringLiteral(".unreadable.2")})
            QFile::remove(name);
    }

    void lexiconFilesDecodeOrAreRefused_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("drugs then specialty, trimmed, nameless skipped")
            << QByteArray(R"({"specialty":[{"name":" Zoledronic acid "}],
                              "drugs":[{"name":"Metformin","aliases":[" ", "metformin hydrochloride"],"extra":1},
                                       {"aliases":["no name"]}, {"name":"  "}, {"name":"Warfarin","brands":["Coumadin"]}]})")
            << true
            << QStringList{QStringLiteral("Metformin"), QStringLiteral("Warfarin"), QStringLiteral("Zoledronic acid")};
        QTest::newRow("neither list") << QByteArray(R"({"medicines":[{"name":"Metformin"}]})") << true << QStringList{};
        QTest::newRow("top level is an array") << QByteArray(R"([{"name":"Metformin"}])") << false << QStringList{};
        QTest::newRow("not JSON") << QByteArray("drugs: metformin") << false << QStringList{};
        QTest::newRow("a name that is not a string")
            << QByteArray(R"({"drugs":[{"name":5}]})") << false << QStringList{};
        QTest::newRow("a brand that is not a string")
            << QByteArray(R"({"drugs":[{"name":"A","brands":[1]}]})") << false << QStringList{};
        QTest::newRow("drugs is not a list")
            << QByteArray(R"({"drugs":{"name":"Metformin"}})") << false << QStringList{};
    }
    void lexiconFilesDecodeOrAreRefused() {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(QStringList, names);
        const std::optional<QList<DrugEntry>> entries = DrugLexiconFormat::decodeLexicon(json);
        QCOMPARE(entries.has_value(), decodes);
        QStringList decoded;
        for (const DrugEntry& drug : entries.value_or(QList<DrugEntry>{}))
            decoded.append(drug.name);
        QCOMPARE(decoded, names);
    }

    void entryListsAreTrimmedAndKeepTheirOrder() {
        const auto entries = DrugLexiconFormat::decodeLexicon(
            R"({"drugs":[{"name":"Adrenaline","aliases":["epinephrine",""],"brands":["EpiPen"," Anapen"],"strengths":["300 mcg","150 mcg"]}]})");
        QVERIFY(entries);
        QCOMPARE(entries->size(), 1);
        QCOMPARE(entries->front(), (DrugEntry{QStringLiteral("Adrenaline"),
                                              {QStringLiteral("epinephrine")},
                                              {QStringLiteral("EpiPen"), QStringLiteral("Anapen")},
                                              {QStringLiteral("300 mcg"), QStringLiteral("150 mcg")}}));
        QCOMPARE(entries->front().names(), (QStringList{QStringLiteral("Adrenaline"), QStringLiteral("epinephrine"),
                                                        QStringLiteral("EpiPen"), QStringLiteral("Anapen")}));
    }

    void stopWordLinesSkipCommentsAndBlanks() {
        const QSet<QString> words =
            DrugLexiconFormat::decodeStopWords(QStringLiteral("# comment\n  take \n\n\tnight\r\n  # also\nTablet"));
        QCOMPARE(words, (QSet<QString>{QStringLiteral("take"), QStringLiteral("night"), QStringLiteral("Tablet")}));
    }

    void clinicianNamesAddOneGroupEachWhenNew() {
        const DrugLexicon::Groups groups{{QStringLiteral("metformin"), QStringLiteral("Diabex")}};
        const DrugLexiconFormat::UserList list =
            DrugLexiconFormat::decodeUserList(R"(["Metformin", " ", "Zapvex", "zapvex", " diabex "])");
        QVERIFY(list.complete);
        const DrugLexicon::Groups added = DrugLexicon::withUserNames(groups, list.names);
        QCOMPARE(added, (DrugLexicon::Groups{groups.front(), {QStringLiteral("Zapvex")}}));
        const QList<DrugEntry> entries = DrugLexicon::entriesWithNamesOf({entry(QStringLiteral("metformin"))}, added);
        QCOMPARE(entries, (QList<DrugEntry>{entry(QStringLiteral("metformin")), entry(QStringLiteral("Diabex")),
                                            entry(QStringLiteral("Zapvex"))}));
    }

    void clinicianListKeepsWhatReadsAndTheFileAside_data() {
        QTest::addColumn<QByteArray>("json"); // empty: a named pipe in the file's place
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<bool>("keptAside");
        QTest::newRow("every name reads")
            << QByteArray(R"(["Zapvex", "Qolmab"])") << QStringList{"Zapvex", "Qolmab"} << false;
        QTest::newRow("a number among the names")
            << QByteArray(R"(["Zapvex", 3, "Qolmab"])") << QStringList{"Zapvex", "Qolmab"} << true;
        QTest::newRow("an object") << QByteArray(R"({"names":["Zapvex"]})") << QStringList{} << true;
        QTest::newRow("not JSON") << QByteArray("Zapvex") << QStringList{} << true;
        QTest::newRow("a pipe in its place") << QByteArray() << QStringList{} << false;
    }
    void clinicianListKeepsWhatReadsAndTheFileAside() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, added);
        QFETCH(bool, keptAside);
        const QString path = appSupportDirectory() + QStringLiteral("/drug-lexicon.json");
        const QString aside = path + QStringLiteral(".unreadable");
        QVERIFY(QDir().mkpath(appSupportDirectory()));
        if (json.isEmpty()) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(json);
        }
        for (int read = 0; read < 2; ++read) { // read again: still one copy aside
            const DrugLexicon::UserListRead list = DrugLexicon::readUserList();
            QCOMPARE(list.groups.mid(DrugLexicon::groups().size()).size(), added.size());
            for (qsizetype i = 0; i < added.size(); ++i)
                QCOMPARE(list.groups.at(DrugLexicon::groups().size() + i), QStringList{added.at(i)});
            QCOMPARE(list.problem.has_value(), keptAside || json.isEmpty());
            if (keptAside)
                QVERIFY2(list.problem->contains(aside), qPrintable(*list.problem));
        }
        QCOMPARE(QFile::exists(aside), keptAside);
        if (keptAside) {
            QFile copy(aside);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), json);
        }
        QVERIFY(!QFile::exists(aside + QStringLiteral(".2")));
        QFile::remove(aside);
        QVERIFY(QFile::remove(path));
    }

    // The copy aside holds what the clinician's list held: only they may read it, whatever the umask and
    // wherever a link in the list's place leads.
    void theCopyAsideIsPrivate_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("the list itself") << false;
        QTest::newRow("a link to a private list elsewhere") << true;
    }
    void theCopyAsideIsPrivate() {
        QFETCH(bool, link);
        const QString path = appSupportDirectory() + QStringLiteral("/drug-lexicon.json");
        const QString aside = path + QStringLiteral(".unreadable");
        const QTemporaryDir elsewhere;
        const QString list = link ? elsewhere.filePath(QStringLiteral("private-list.json")) : path;
        QVERIFY(QDir().mkpath(appSupportDirectory()));
        const QByteArray json = R"(["Zapvex", 3])";
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(json);
        }
        QVERIFY(QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        if (link)
            QVERIFY(QFile::link(list, path));
        const mode_t umask = ::umask(022);
        const DrugLexicon::UserListRead read = DrugLexicon::readUserList();
        ::umask(umask);
        QVERIFY(read.problem.has_value());
        QVERIFY2(read.problem->contains(aside), qPrintable(*read.problem));
        struct stat status {};
        QCOMPARE(::lstat(QFile::encodeName(aside).constData(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        QFile copy(aside);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), json);
        QVERIFY(QFile::remove(aside));
        QVERIFY(QFile::remove(path));
    }

    // A list larger than is read is refused in words, neither read nor copied (a sparse one costs no disk).
    void aListOverTheBoundIsRefusedWithoutACopy_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("one byte over") << DrugLexicon::maxUserListBytes + 1;
        QTest::newRow("4 GiB") << (qint64(4) << 30);
    }
    void aListOverTheBoundIsRefusedWithoutACopy() {
        QFETCH(qint64, size);
        const QString path = appSupportDirectory() + QStringLiteral("/drug-lexicon.json");
        QVERIFY(QDir().mkpath(appSupportDirectory()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"(["Zapvex"])");
            QVERIFY(file.resize(size));
        }
        const DrugLexicon::UserListRead read = DrugLexicon::readUserList();
        QCOMPARE(read.groups, DrugLexicon::groups());
        QVERIFY(read.problem.has_value());
        QVERIFY2(read.problem->contains(path) && read.problem->contains(QStringLiteral("larger than 16 MB")),
                 qPrintable(*read.problem));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".unreadable")));
        QVERIFY(QFile::remove(path));
    }

    void clinicianListIsReadFromTheApplicationSupportFolderAtEveryCall() {
        const QString path = appSupportDirectory() + QStringLiteral("/drug-lexicon.json");
        const qsizetype shipped = DrugLexicon::groups().size();
        QCOMPARE(DrugLexicon::groupsWithUserAdditions().size(), shipped);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(["Zapvex", "Paracetamol"])");
        file.close();
        const DrugLexicon::Groups groups = DrugLexicon::groupsWithUserAdditions();
        QCOMPARE(groups.size(), shipped + 1);
        QCOMPARE(groups.last(), QStringList{QStringLiteral("Zapvex")});
        QVERIFY(QFile::remove(path));
    }

    void shippedLexiconHoldsInternationalNamesInOneGroup() {
        QVERIFY2(DrugLexicon::entries().size() >= 300, "several hundred drugs");
        auto groupOf = [](const QString& name) {
            for (const QStringList& group : DrugLexicon::groups()) {
                if (group.contains(name))
                    return group;
            }
            return QStringList{};
        };
        QVERIFY(groupOf(QStringLiteral("paracetamol")).contains(QStringLiteral("acetaminophen")));
        QVERIFY(groupOf(QStringLiteral("adrenaline")).contains(QStringLiteral("epinephrine")));
        QVERIFY(groupOf(QStringLiteral("atorvastatin")).contains(QStringLiteral("Lipitor")));
        QCOMPARE(DrugLexicon::allNames().size(),
                 std::accumulate(DrugLexicon::groups().cbegin(), DrugLexicon::groups().cend(), qsizetype(0),
                                 [](qsizetype sum, const QStringList& group) { return sum + group.size(); }));
    }

    void shippedStopWordsAreNeverLexiconNames() {
        QVERIFY(DrugLexicon::stopWords().contains(QStringLiteral("patient")));
        for (const QString& name : DrugLexicon::allNames())
            QVERIFY2(!DrugLexicon::stopWords().contains(DrugNames::normalize(name)), qPrintable(name));
    }

    void candidatesRankBySimilarityAndStrength_data() {
        QTest::addColumn<QString>("mention");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QStringList>("ranked"); // "name score [strength]"
        QTest::newRow("exact name with its strength scores 1.2")
            << QStringLiteral("metformin") << QStringLiteral(" 1 gram daily")
            << QStringList{QStringLiteral("Metformin 1.2 [1 g]"), QStringLiteral("Metoprolol 0.45")};
        QTest::newRow("a lexicon strength written without its space gives no bonus")
            << QStringLiteral("metformin") << QStringLiteral(" 500 mg")
            << QStringList{QStringLiteral("Metformin 1"), QStringLiteral("Metoprolol 0.45")};
        QTest::newRow("strength alone lifts an unlike entry to 0.2")
            << QStringLiteral("zzzz") << QStringLiteral("50 mg")
            << QStringList{QStringLiteral("Metoprolol 0.2 [50 mg]")};
    }
    void candidatesRankBySimilarityAndStrength() {
        QFETCH(QString, mention);
        QFETCH(QString, context);
        QFETCH(QStringList, ranked);
        const QList<DrugEntry> entries{
            entry(QStringLiteral("Metformin"), {QStringLiteral("500mg"), QStringLiteral("1 g")}),
            entry(QStringLiteral("Metoprolol"), {QStringLiteral("50 mg")})};
        QStringList shown;
        for (const DrugCandidate& candidate : DrugLexicon::candidates(mention, context, 5, entries))
            shown.append(candidate.name + QLatin1Char(' ') + QString::number(candidate.score, 'g', 3) +
                         (candidate.matchingStrength
                              ? QStringLiteral(" [") + *candidate.matchingStrength + QLatin1Char(']')
                              : QString()));
        QCOMPARE(shown, ranked);
    }

    void equalScoresComeInAlphabeticalOrderAndTheLimitCuts() {
        const QList<DrugEntry> entries{entry(QStringLiteral("beta")), entry(QStringLiteral("Alfa")),
                                       entry(QStringLiteral("gamma"))};
        QList<DrugCandidate> ranked = DrugLexicon::candidates(QStringLiteral("xxxa"), std::nullopt, 2, entries);
        QCOMPARE(ranked.size(), 2);
        QCOMPARE(ranked[0].score, ranked[1].score);
        QCOMPARE(ranked[0].name, QStringLiteral("Alfa"));
        QCOMPARE(ranked[1].name, QStringLiteral("beta"));
        QVERIFY(DrugLexicon::candidates(QStringLiteral("beta"), std::nullopt, 0, entries).isEmpty());
    }

    void blankMentionsRankNothingButPunctuationIsCompared() {
        const QList<DrugEntry> entries{entry(QStringLiteral("Metformin"), {QStringLiteral("500 mg")})};
        QVERIFY(DrugLexicon::candidates(QStringLiteral(" \n\t"), QStringLiteral("500 mg"), 5, entries).isEmpty());
        // "--" is the empty normal form: similarity 0, so only the strength can make a candidate.
        QVERIFY(DrugLexicon::candidates(QStringLiteral("--"), std::nullopt, 5, entries).isEmpty());
        const QList<DrugCandidate> withStrength =
            DrugLexicon::candidates(QStringLiteral("--"), QStringLiteral("500 mg"), 5, entries);
        QCOMPARE(withStrength, (QList<DrugCandidate>{{QStringLiteral("Metformin"), 0.2, QStringLiteral("500 mg")}}));
    }

    void candidatesNameTheEntryNotTheMatchingBrand() {
        const QList<DrugEntry> entries{entry(QStringLiteral("atorvastatin"), {}, {QStringLiteral("Lipitor")})};
        const QList<DrugCandidate> ranked =
            DrugLexicon::candidates(QStringLiteral("lipitor"), std::nullopt, 5, entries);
        QCOMPARE(ranked, (QList<DrugCandidate>{{QStringLiteral("atorvastatin"), 1.0, std::nullopt}}));
    }
};

QTEST_GUILESS_MAIN(TestDrugLexicon)
#include "TestDrugLexicon.moc"
