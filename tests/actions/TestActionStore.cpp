// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "actions/BuiltInActions.h"
#include "core/Json.h"
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;

namespace {

// Checks the action library from its stored JSON to the lookups made on it. Constructing an
// `ActionStore` reads the library and the list of built-ins already offered from `Settings`, adds
// built-ins not yet offered and writes back what changed, so the cases put their stored values in
// place before they construct the store. The helpers build those values from the shipped actions,
// and each case takes a settings file of its own. Further cases cover the JSON form of one action
// and the title of the version it produces.
ActionDefinition builtIn(const QString& id) {
    for (const ActionDefinition& action : builtInActions()) {
        if (action.id == id)
            return action;
    }
    // qFatal does not return, so an unknown id stops the run here and no return value is needed
    // after the loop.
    qFatal("no built-in action %s", qPrintable(id));
}

// The compact form matters: the cases compare this text byte for byte with what the store writes
// to the settings.
QByteArray libraryText(const QList<ActionDefinition>& actions) {
    QJsonArray array;
    for (const ActionDefinition& action : actions)
        array.append(action.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QStringList ids(const QList<ActionDefinition>& actions) {
    QStringList ids;
    for (const ActionDefinition& action : actions)
        ids.append(action.id);
    return ids;
}

/// The referral action's stored object with `key` changed (or removed when `value` is undefined).
QByteArray referralWith(const QString& key, const QJsonValue& value) {
    QJsonObject object = builtIn(QStringLiteral("referral")).toJson();
    // Undefined stands for a missing key, while Null falls to the other branch and is stored as an
    // explicit null; the cases need both.
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

// The order counts: it is compared with the loaded library and with the stored list of offered
// ids.
const QStringList allBuiltInIds{"referral", "followUp", "literatureReview"};

} // namespace

class TestActionStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_file = 0;

    // The counter gives each call a new file name, s1.conf, then s2.conf, so no data row reads
    // what an earlier one stored.
    std::unique_ptr<Settings> freshSettings() {
        return std::make_unique<Settings>(m_dir.filePath(QStringLiteral("s%1.conf").arg(++m_file)));
    }

    // The ids are kept as a JSON array in a string setting. When nothing is stored, the parse
    // gives an empty array and so an empty list.
    static QStringList storedSeededIds(const Settings& settings) {
        QStringList stored;
        for (const QJsonValue& value :
             QJsonDocument::fromJson(settings.stringValue(SettingsKeys::actionLibrarySeededIds).toUtf8()).array())
            stored.append(value.toString());
        return stored;
    }

private Q_SLOTS:
    void referralPromptIsTheShippedText() {
        QFile golden(test::fixturePath(QStringLiteral("actions/referral-generation-prompt.txt")));
        // Opened without the Text flag, so line endings are compared as they are in the fixture.
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(builtIn(QStringLiteral("referral")).generationPrompt, QString::fromUtf8(golden.readAll()));
    }

    void roundTripsThroughItsStoredForm_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("withoutOptionals");
        // Two rows for each built-in, one as shipped and one without its optional texts, so three
        // built-ins give six rows.
        for (int index = 0; index < builtInActions().size(); ++index) {
            QTest::addRow("%s", qPrintable(builtInActions()[index].id)) << index << false;
            QTest::addRow("%s without optionals", qPrintable(builtInActions()[index].id)) << index << true;
        }
    }

    void roundTripsThroughItsStoredForm() {
        QFETCH(int, index);
        QFETCH(bool, withoutOptionals);
        ActionDefinition action = builtInActions()[index];
        if (withoutOptionals) {
            action.disambiguation.reset();
            action.targetDescription.reset();
            // Disabled as well, so that `false` makes the round trip too and not only the shipped
            // value.
            action.enabled = false;
        }
        const QJsonObject stored = action.toJson();
        // An absent optional text leaves its key out of the object instead of writing a null.
        QCOMPARE(stored.contains(QStringLiteral("disambiguation")), action.disambiguation.has_value());
        QCOMPARE(stored.value(QStringLiteral("type")).toString(), rawValue(action.type));
        QCOMPARE(ActionDefinition::fromJson(stored), action);
    }

    void nullOptionalTextsReadAsAbsent() {
        const QJsonDocument document =
            QJsonDocument::fromJson(referralWith(QStringLiteral("disambiguation"), QJsonValue::Null));
        // `referralWith` changes one key only, so the object is taken out of its array again to
        // set the second one to null.
        QJsonObject object = document.array().first().toObject();
        object.insert(QStringLiteral("targetDescription"), QJsonValue::Null);
        const ActionDefinition action = ActionDefinition::fromJson(object);
        QVERIFY(!action.disambiguation);
        QVERIFY(!action.targetDescription);
        // A required text still arrives, so the nulls did not spoil the reading of the rest.
        QCOMPARE(action.generationPrompt, builtIn(QStringLiteral("referral")).generationPrompt);
    }

    // Every stored library here is unreadable: it must be kept aside and the built-ins loaded.
    void unreadableLibraryIsKeptAsideAndReplacedByTheBuiltIns_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("no enabled") << referralWith(QStringLiteral("enabled"), QJsonValue::Undefined);
        // Null is accepted for the optional texts only; for a required one such as the label it
        // makes the library unreadable.
        QTest::newRow("null label") << referralWith(QStringLiteral("label"), QJsonValue::Null);
        QTest::newRow("enabled as text") << referralWith(QStringLiteral("enabled"), QStringLiteral("true"));
        QTest::newRow("label as number") << referralWith(QStringLiteral("label"), 3);
        // The stored type is matched with its case, so "Document" is as unknown as "letter".
        QTest::newRow("type in capitals") << referralWith(QStringLiteral("type"), QStringLiteral("Document"));
        QTest::newRow("unknown type") << referralWith(QStringLiteral("type"), QStringLiteral("letter"));
        QTest::newRow("disambiguation as number") << referralWith(QStringLiteral("disambiguation"), 1);
        QTest::newRow("malformed JSON") << QByteArray("[{\"id\": \"referral\"");
        QTest::newRow("an object, not an array")
            << QJsonDocument(builtIn(QStringLiteral("referral")).toJson()).toJson();
        // mid(1) and chopped(1) take the brackets off the one-element array, so "[X]" becomes
        // "[X,{}]". The bad entry costs the whole library: the good one is not kept on its own.
        QTest::newRow("one good, one bad")
            << QByteArray("[" + libraryText({builtIn(QStringLiteral("followUp"))}).mid(1).chopped(1) + ",{}]");
    }

    void unreadableLibraryIsKeptAsideAndReplacedByTheBuiltIns() {
        QFETCH(QByteArray, stored);
        auto settings = freshSettings();
        // Must come before the store is made, because the constructor does the loading.
        settings->setValue(SettingsKeys::actionLibrary, QString::fromUtf8(stored));
        const ActionStore store(*settings);
        QCOMPARE(store.items(), builtInActions());
        const QString asideKey = QString(SettingsKeys::actionLibrary) + QStringLiteral(".unreadable");
        QCOMPARE(settings->keptAside(), QStringList{asideKey});
        // The text set aside is exactly what was stored, so nothing of an unreadable library is
        // lost when the built-ins take its place.
        QCOMPARE(settings->stringValue(asideKey).toUtf8(), stored);
        QCOMPARE(settings->stringValue(SettingsKeys::actionLibrary).toUtf8(), libraryText(builtInActions()));
        // The built-ins put in place count as offered, as after a first start.
        QCOMPARE(storedSeededIds(*settings), allBuiltInIds);
    }

    void loadsAndSeedsTheStoredLibrary_data() {
        QTest::addColumn<QStringList>("storedIds"); // empty: nothing stored
        QTest::addColumn<bool>("emptyArrayStored");
        QTest::addColumn<QVariant>("seededIds"); // invalid: no seeded list
        QTest::addColumn<QStringList>("expectedIds");
        QTest::addColumn<bool>("libraryRewritten");
        const QVariant none;
        QTest::newRow("first start") << QStringList{} << false << none << allBuiltInIds << true;
        QTest::newRow("empty array") << QStringList{} << true << none << allBuiltInIds << true;
        QTest::newRow("two without a seeded list")
            << QStringList{"referral", "followUp"} << false << none << allBuiltInIds << true;
        // Without a seeded list, referral is taken as offered before, so its absence stands; only
        // literatureReview is new and is added at the end.
        QTest::newRow("referral counts as offered")
            << QStringList{"followUp"} << false << none << QStringList{"followUp", "literatureReview"} << true;
        // An offered built-in that is missing from the library stays out, so a removed action does
        // not come back at the next start.
        QTest::newRow("literature review offered before")
            << QStringList{"referral", "followUp"} << false << QVariant(QStringList{"literatureReview"})
            << QStringList{"referral", "followUp"} << false;
        // Here a seeded list exists and lacks referral, so referral is appended after followUp,
        // while literatureReview, being listed, stays out.
        QTest::newRow("offered list without referral brings it back at the end")
            << QStringList{"followUp"} << false << QVariant(QStringList{"followUp", "literatureReview"})
            << QStringList{"followUp", "referral"} << true;
        // Built-ins already present are neither doubled nor reordered. The library text stays as
        // it was, and only the seeded list is filled in.
        QTest::newRow("all present, nothing offered")
            << QStringList{"literatureReview", "referral", "followUp"} << false << QVariant(QStringList{})
            << QStringList{"literatureReview", "referral", "followUp"} << false;
    }

    void loadsAndSeedsTheStoredLibrary() {
        QFETCH(QStringList, storedIds);
        QFETCH(bool, emptyArrayStored);
        QFETCH(QVariant, seededIds);
        QFETCH(QStringList, expectedIds);
        QFETCH(bool, libraryRewritten);
        auto settings = freshSettings();
        QList<ActionDefinition> stored;
        for (const QString& id : storedIds)
            stored.append(builtIn(id));
        // Keeps "nothing stored" apart from a stored "[]", since both rows have no ids.
        if (!stored.isEmpty() || emptyArrayStored)
            settings->setValue(SettingsKeys::actionLibrary, QString::fromUtf8(libraryText(stored)));
        if (seededIds.isValid())
            settings->writeJson(SettingsKeys::actionLibrarySeededIds,
                                QJsonDocument(QJsonArray::fromStringList(seededIds.toStringList())));
        // Read before the store exists, because its constructor may already rewrite the library.
        const QString before = settings->stringValue(SettingsKeys::actionLibrary);

        const ActionStore store(*settings);

        QCOMPARE(ids(store.items()), expectedIds);
        const QString after = settings->stringValue(SettingsKeys::actionLibrary);
        QCOMPARE(after.toUtf8(), libraryText(store.items()));
        QCOMPARE(after != before, libraryRewritten);
        // Whatever list was there before, even one with a single id, loading ends with all the
        // built-ins marked as offered.
        QCOMPARE(storedSeededIds(*settings), allBuiltInIds);
        QVERIFY(settings->keptAside().isEmpty());
    }

    void keepsTheClinicianEditedBuiltIn() {
        auto settings = freshSettings();
        ActionDefinition referral = builtIn(QStringLiteral("referral"));
        referral.generationPrompt = QStringLiteral("Write briefly.");
        settings->setValue(SettingsKeys::actionLibrary, QString::fromUtf8(libraryText({referral})));
        const ActionStore store(*settings);
        // The edited referral is kept, not replaced by the shipped one. followUp is not added,
        // since without a seeded list it counts as offered before, like referral.
        QCOMPARE(ids(store.items()), (QStringList{"referral", "literatureReview"}));
        QCOMPARE(store.items().first().generationPrompt, QStringLiteral("Write briefly."));
    }

    void findsTheFirstEnabledActionById_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expectedLabel"); // empty: none found
        // The library may hold an id twice. The search goes past the disabled copy to the enabled
        // one, whose changed label tells them apart.
        QTest::newRow("disabled first, enabled later") << "referral"
                                                       << "second referral";
        QTest::newRow("only copy disabled") << "followUp"
                                            << "";
        QTest::newRow("case differs") << "Referral"
                                      << "";
        QTest::newRow("enabled") << "literatureReview"
                                 << "Literature review";
        QTest::newRow("unknown") << "other"
                                 << "";
    }

    void findsTheFirstEnabledActionById() {
        QFETCH(QString, id);
        QFETCH(QString, expectedLabel);
        auto settings = freshSettings();
        ActionDefinition disabledReferral = builtIn(QStringLiteral("referral"));
        disabledReferral.enabled = false;
        ActionDefinition secondReferral = builtIn(QStringLiteral("referral"));
        secondReferral.label = QStringLiteral("second referral");
        ActionDefinition disabledFollowUp = builtIn(QStringLiteral("followUp"));
        disabledFollowUp.enabled = false;
        settings->setValue(SettingsKeys::actionLibrary,
                           QString::fromUtf8(libraryText({disabledReferral, disabledFollowUp, secondReferral,
                                                          builtIn(QStringLiteral("literatureReview"))})));
        const ActionStore store(*settings);
        const std::optional<ActionDefinition> found = store.enabledAction(id);
        QCOMPARE(found ? found->label : QString(), expectedLabel);
        // Disabled entries are left out and the library order stays: of the four stored, the third
        // and fourth remain.
        QCOMPARE(ids(store.enabledActions()), (QStringList{"referral", "literatureReview"}));
    }

    void updateReplacesByIdAndIgnoresUnknownIds() {
        auto settings = freshSettings();
        ActionStore store(*settings);
        // Taken after construction, which has already written the built-ins, so any later
        // difference comes from `update`.
        const QString before = settings->stringValue(SettingsKeys::actionLibrary);

        ActionDefinition unknown = builtIn(QStringLiteral("referral"));
        unknown.id = QStringLiteral("discharge");
        // An id not in the library is neither added nor saved.
        store.update(unknown);
        QCOMPARE(store.items(), builtInActions());
        QCOMPARE(settings->stringValue(SettingsKeys::actionLibrary), before);

        ActionDefinition followUp = builtIn(QStringLiteral("followUp"));
        followUp.detectionDescription = QStringLiteral("a task for the speaker.");
        store.update(followUp);
        // The action is replaced at its own place, index 1 in the built-in order, and not moved to
        // the end.
        QCOMPARE(store.items().at(1), followUp);
        // A second store on the same settings sees only what was written there, so this shows that
        // `update` saves at once.
        QCOMPARE(ActionStore(*settings).items().at(1), followUp);

        store.resetToBuiltIns();
        QCOMPARE(ActionStore(*settings).items(), builtInActions());
    }

    void titlesTheProducedVersion_data() {
        QTest::addColumn<QVariant>("target"); // invalid: absent
        QTest::addColumn<QString>("expected");
        QTest::newRow("target") << QVariant(QStringLiteral("Endocrinology")) << "Referral: Endocrinology";
        // An empty target is treated like an absent one, so no colon is left hanging after the
        // label.
        QTest::newRow("empty target") << QVariant(QString()) << "Referral";
        QTest::newRow("absent target") << QVariant() << "Referral";
        // The target goes in untrimmed: its leading space follows the one after the colon, which
        // gives two.
        QTest::newRow("untrimmed target") << QVariant(QStringLiteral(" ENT ")) << "Referral:  ENT ";
    }

    void titlesTheProducedVersion() {
        QFETCH(QVariant, target);
        QFETCH(QString, expected);
        // QVariant(QString()) is valid, so the empty target arrives as an optional holding an
        // empty string; only the default QVariant becomes nullopt.
        const std::optional<QString> given = target.isValid() ? std::optional(target.toString()) : std::nullopt;
        QCOMPARE(builtIn(QStringLiteral("referral")).tabTitle(given), expected);
    }
};

QTEST_GUILESS_MAIN(TestActionStore)
#include "TestActionStore.moc"
