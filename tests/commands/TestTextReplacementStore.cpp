// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/TextReplacementStore.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

using Replacements = QList<TextReplacement>;
Q_DECLARE_METATYPE(Replacements)

namespace {

TextReplacement replacement(const QString& target, const QStringList& terms, bool enabled = true) {
    TextReplacement item = TextReplacement::created(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    item.targetText = target;
    item.sourceTerms = terms;
    item.enabled = enabled;
    return item;
}

const TextReplacement bloodPressure = replacement(QStringLiteral("blood pressure"), {"BP", "b.p."});

} // namespace

class TestTextReplacementStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_file = 0;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};

    std::unique_ptr<Settings> freshSettings() {
        return std::make_unique<Settings>(m_dir.filePath(QStringLiteral("s%1.conf").arg(++m_file)));
    }

private Q_SLOTS:
    void appliesWholeWordsInAnyCase_data() {
        QTest::addColumn<Replacements>("replacements");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("count");
        const Replacements bp{bloodPressure};
        QTest::newRow("both cases") << bp << "BP 120/80, bp stable"
                                    << "blood pressure 120/80, blood pressure stable" << 2;
        QTest::newRow("brackets, full stop, line end")
            << bp << "(BP) and BP.\nlast BP"
            << "(blood pressure) and blood pressure.\nlast blood pressure" << 3;
        QTest::newRow("inside longer words") << bp << "BPs sBP BP2 BP_sys"
                                             << "BPs sBP BP2 BP_sys" << 0;
        QTest::newRow("term ending in a full stop needs a word after it") << bp << "b.p. 120/80 and b.p.x"
                                                                          << "b.p. 120/80 and blood pressurex" << 1;
        QTest::newRow("target written as stored") << bp << "Bp"
                                                  << "blood pressure" << 1;
        QTest::newRow("empty text") << bp << ""
                                    << "" << 0;
        QTest::newRow("differs from the target only in case")
            << Replacements{replacement("MRI", {"mri"})} << "mri today"
            << "mri today" << 0;
        QTest::newRow("blank terms and padding") << Replacements{replacement("twice daily", {"  bd ", "   "})} << "bd"
                                                 << "twice daily" << 1;
        QTest::newRow("switched off and termless")
            << Replacements{replacement("x", {"bd"}, false), replacement("y", {})} << "bd"
            << "bd" << 0;
        QTest::newRow("spacing of a two-word term")
            << Replacements{replacement("2/52", {"two weeks"})} << "two  weeks, two\nweeks, two weeks"
            << "two  weeks, two\nweeks, 2/52" << 1;
        QTest::newRow("chaining in list order")
            << Replacements{replacement("blood pressure", {"bp"}), replacement("BP", {"blood pressure"})} << "bp"
            << "BP" << 2;
        QTest::newRow("opposite order") << Replacements{replacement("BP", {"blood pressure"}),
                                                        replacement("blood pressure", {"bp"})}
                                        << "bp"
                                        << "blood pressure" << 1;
        QTest::newRow("target holding its own term")
            << Replacements{replacement("blood pressure (BP)", {"BP", "bp"})} << "BP"
            << "blood pressure (blood pressure (BP))" << 2;
        QTest::newRow("dollar and backslash literal") << Replacements{replacement("$1 \\1 $0", {"dose"})} << "dose"
                                                      << "$1 \\1 $0" << 1;
        QTest::newRow("metacharacters in a term")
            << Replacements{replacement("as needed", {"p.r.n", "(prn)"})} << "prn, p.r.n and (prn) x"
            << "prn, as needed and (prn) x" << 1;
        QTest::newRow("padded target kept") << Replacements{replacement(" mg ", {"milligrams"})} << "5 milligrams"
                                            << "5  mg " << 1;
        QTest::newRow("empty target deletes and counts") << Replacements{replacement("", {"um"})} << "um yes um"
                                                         << " yes " << 2;
        QTest::newRow("case folding beyond ASCII") << Replacements{replacement("Ödem", {"ÖDEM"})} << "ödem links"
                                                   << "ödem links" << 0;
        QTest::newRow("non-ASCII word boundaries") << Replacements{replacement("oedema", {"ödem"})} << "Ödem, Ödemen"
                                                   << "oedema, Ödemen" << 1;
    }
    void appliesWholeWordsInAnyCase() {
        QFETCH(Replacements, replacements);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(int, count);
        QCOMPARE(TextReplacementStore::apply(replacements, text), (ReplacedText{expected, count}));
    }

    void storedFormRoundTrips() {
        TextReplacement item = bloodPressure;
        item.description = QStringLiteral("Abbreviation");
        const QJsonObject object = item.toJson();
        QCOMPARE(object.value("id").toString(), item.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(object.value("createdAt").toDouble(), double(item.createdAt.toSecsSinceEpoch() - 978307200));
        QCOMPARE(TextReplacement::fromJson(object), item);
        QVERIFY(!bloodPressure.toJson().contains("description"));
    }

    void loadSortsStablyBySortOrder() {
        auto settings = freshSettings();
        Replacements stored{replacement("A", {"a"}), replacement("B", {"b"}), replacement("C", {"c"})};
        stored[0].sortOrder = 3;
        stored[1].sortOrder = 1;
        stored[2].sortOrder = 3;
        QJsonArray array;
        for (const TextReplacement& item : stored)
            array.append(item.toJson());
        settings->writeJson(SettingsKeys::textReplacements, QJsonDocument(array));
        TextReplacementStore store(*settings, m_clock);
        QCOMPARE(store.items(), (Replacements{stored[1], stored[0], stored[2]}));
    }

    // One undecodable element must neither lose the rest nor let the next edit write over the stored list.
    void unreadableListIsKeptAndNeverOverwritten() {
        auto settings = freshSettings();
        QJsonObject bad = bloodPressure.toJson();
        bad.remove("enabled");
        const QByteArray stored =
            QJsonDocument(QJsonArray{replacement("A", {"a"}).toJson(), bad}).toJson(QJsonDocument::Compact);
        settings->setValue(SettingsKeys::textReplacements, QString::fromUtf8(stored));
        QSignalSpy reported(settings.get(), &Settings::listUnreadable);

        TextReplacementStore store(*settings, m_clock);
        QVERIFY(store.items().isEmpty());
        QVERIFY(store.storedListUnreadable());
        QCOMPARE(reported.size(), 1);
        store.add(replacement("x", {"y"}));
        QCOMPARE(store.items().size(), 1);
        QCOMPARE(settings->stringValue(SettingsKeys::textReplacements), QString::fromUtf8(stored));
        QCOMPARE(settings->stringValue(QString(SettingsKeys::textReplacements) + QStringLiteral(".unreadable")),
                 QString::fromUtf8(stored));
    }

    void changesStampAndSave() {
        auto settings = freshSettings();
        TextReplacementStore store(*settings, m_clock);
        QSignalSpy changed(&store, &TextReplacementStore::itemsChanged);
        store.add(replacement("A", {"a"}));
        QCOMPARE(store.items().first().sortOrder, 0);
        QCOMPARE(store.items().first().createdAt, m_clock.now());
        store.add(replacement("B", {"b"}));
        store.add(replacement("C", {"c"}));
        TextReplacement third = store.items().at(2);
        third.sortOrder = 5;
        store.update(third);
        store.add(replacement("D", {"d"}));
        QCOMPARE(store.items().last().sortOrder, 6);
        store.remove(store.items().at(2).id);  // sortOrder 5
        store.remove(store.items().last().id); // sortOrder 6
        store.add(replacement("E", {"e"}));
        QCOMPARE(store.items().last().sortOrder, 2);

        m_clock.advanceMs(60000);
        const QUuid first = store.items().first().id;
        store.setEnabled(first, false);
        QCOMPARE(store.items().first().enabled, false);
        QCOMPARE(store.items().first().updatedAt, m_clock.now());
        QCOMPARE(store.items().first().createdAt, m_clock.now().addMSecs(-60000));
        const int before = int(changed.size());
        store.update(replacement("gone", {"g"})); // an id that is not there
        store.setEnabled(QUuid::createUuid(), true);
        QCOMPARE(int(changed.size()), before);
        store.remove(QUuid::createUuid());
        QCOMPARE(int(changed.size()), before + 1);

        TextReplacementStore reloaded(*settings, m_clock);
        QCOMPARE(reloaded.items(), store.items());
        QVERIFY(!reloaded.storedListUnreadable());
    }

    // The store's own apply compiles once per change and must follow every change of the list.
    void storeApplyFollowsChanges() {
        auto settings = freshSettings();
        TextReplacementStore store(*settings, m_clock);
        QCOMPARE(store.apply(QStringLiteral("BP ok")), (ReplacedText{QStringLiteral("BP ok"), 0}));
        store.add(bloodPressure);
        QCOMPARE(store.apply(QStringLiteral("BP ok")), (ReplacedText{QStringLiteral("blood pressure ok"), 1}));
        store.setEnabled(store.items().first().id, false);
        QCOMPARE(store.apply(QStringLiteral("BP ok")).count, 0);
    }
};

QTEST_GUILESS_MAIN(TestTextReplacementStore)
#include "TestTextReplacementStore.moc"
