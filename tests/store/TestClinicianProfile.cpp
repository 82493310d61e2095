// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Json.h"
#include "core/Settings.h"
#include "store/ClinicianProfileStore.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Checks the clinician profile from its derived texts, through its JSON form, to the store that
// keeps it in Settings. Reading the JSON directly is strict and throws, while the store salvages
// the fields it can read and puts the original text aside. The tests share one settings path,
// which is emptied before each of them. To prove that something was saved, a test lets the first
// Settings and store go out of scope and loads again through new ones on the same path.
ClinicianProfile filled() {
    // Values are given by position, so they must stay in the order of the struct's fields. The
    // stray spaces and line breaks are deliberate: the derived texts must trim them, and the JSON
    // form must keep them.
    return {QStringLiteral(" Dr "),
            QStringLiteral("Ann Lee\n"),
            QStringLiteral("MBBS, FRACP"),
            QStringLiteral("Cardiology"),
            QStringLiteral("Harbour Heart Clinic"),
            QStringLiteral("\n12 Quay St\nSydney NSW 2000 "),
            QStringLiteral(" 123456AB"),
            QStringLiteral("02 9000 0000"),
            QStringLiteral("ann@example.org")};
}

// A default profile already has the title "Dr", so clearing that one field is what makes a profile
// empty throughout.
ClinicianProfile blank() {
    ClinicianProfile profile;
    profile.title.clear();
    return profile;
}

} // namespace

class TestClinicianProfile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.conf")); }

private Q_SLOTS:
    // Runs before each data row as well as each test, so no row sees what an earlier one stored.
    // Removing a file that is not there does no harm.
    void init() { QFile::remove(settingsPath()); }

    void derivedTexts_data() {
        QTest::addColumn<ClinicianProfile>("profile");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("signatureBlock");
        QTest::newRow("default") << ClinicianProfile() << "Dr"
                                 << "Dr";
        QTest::newRow("all empty") << blank() << ""
                                   << "";
        // The outer spaces go, and the missing title leaves no gap in front of the name.
        ClinicianProfile nameOnly = blank();
        nameOnly.name = QStringLiteral("  Sam Wu ");
        QTest::newRow("name without title") << nameOnly << "Sam Wu"
                                            << "Sam Wu";
        ClinicianProfile postNominalsOnly = blank();
        postNominalsOnly.postNominals = QStringLiteral("FRCS");
        QTest::newRow("post-nominals alone") << postNominalsOnly << ""
                                             << ", FRCS";
        // A field of nothing but whitespace counts as empty: neither the "Provider No." nor the
        // "Tel." label may appear without a value.
        ClinicianProfile spaces;
        spaces.providerNumber = QStringLiteral("   ");
        spaces.phone = QStringLiteral("\t");
        QTest::newRow("blank provider number and phone") << spaces << "Dr"
                                                         << "Dr";
        // The address is trimmed at its ends but keeps its inner line break, so it fills two lines
        // of the signature.
        QTest::newRow("everything") << filled() << "Dr Ann Lee"
                                    << "Dr Ann Lee, MBBS, FRACP\nCardiology\nHarbour Heart Clinic\n12 Quay St\n"
                                       "Sydney NSW 2000\nProvider No. 123456AB\nTel. 02 9000 0000\nann@example.org";
    }
    void derivedTexts() {
        QFETCH(ClinicianProfile, profile);
        QFETCH(QString, displayName);
        QFETCH(QString, signatureBlock);
        QCOMPARE(profile.displayName(), displayName);
        QCOMPARE(profile.signatureBlock(), signatureBlock);
    }

    void jsonWritesEveryKeyAndReadsThemStrictly() {
        const QJsonObject written = ClinicianProfile().toJson();
        // QJsonObject returns its keys sorted, hence the alphabetical list rather than the order
        // of the fields.
        QCOMPARE(written.keys(), (QStringList{"address", "email", "name", "phone", "postNominals", "practiceName",
                                              "providerNumber", "specialty", "title"}));
        QCOMPARE(written.value(u"title").toString(), QStringLiteral("Dr"));
        QCOMPARE(written.value(u"email").toString(), QString(""));
        // toString() gives an empty string for a null or a number too, so this check is what shows
        // that a real string was written.
        QVERIFY(written.value(u"email").isString());

        QCOMPARE(ClinicianProfile::fromJson(filled().toJson()), filled());
        QJsonObject missing = filled().toJson();
        missing.remove(QStringLiteral("email"));
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, ClinicianProfile::fromJson(missing));
        QJsonObject wrongType = filled().toJson();
        wrongType.insert(QStringLiteral("phone"), 123);
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, ClinicianProfile::fromJson(wrongType));
    }

    void storeReadsWhatItCanAndKeepsTheStoredCopyAside_data() {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<ClinicianProfile>("expected");
        QTest::addColumn<bool>("keptAside");
        auto text = [](const QJsonObject& object) {
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        };
        // Each damaged text is paired with the profile expected from it: only the missing or
        // mistyped field is blank, and the others survive.
        QJsonObject withoutEmail = filled().toJson();
        withoutEmail.remove(QStringLiteral("email"));
        ClinicianProfile noEmail = filled();
        noEmail.email.clear();
        QJsonObject numberPhone = filled().toJson();
        numberPhone.insert(QStringLiteral("phone"), 123);
        ClinicianProfile noPhone = filled();
        noPhone.phone.clear();
        QTest::newRow("nothing stored") << QString() << ClinicianProfile() << false;
        QTest::newRow("complete") << text(filled().toJson()) << filled() << false;
        QTest::newRow("missing email") << text(withoutEmail) << noEmail << true;
        QTest::newRow("phone a number") << text(numberPhone) << noPhone << true;
        // With no JSON object to salvage from, the result is the default profile, title "Dr"
        // included, and the text is still put aside.
        QTest::newRow("not JSON") << QStringLiteral("{title") << ClinicianProfile() << true;
        QTest::newRow("an array") << QStringLiteral("[]") << ClinicianProfile() << true;
    }
    void storeReadsWhatItCanAndKeepsTheStoredCopyAside() {
        QFETCH(QString, stored);
        QFETCH(ClinicianProfile, expected);
        QFETCH(bool, keptAside);
        const QString asideKey = ClinicianProfileStore::key() + QStringLiteral(".unreadable");
        {
            // The inner scope ends this Settings before another one opens the same path, so the
            // second load sees only what was persisted.
            Settings settings(settingsPath());
            if (!stored.isNull())
                settings.setValue(ClinicianProfileStore::key(), stored);
            // Created after the value is stored and before the load, so it counts only what
            // loading reports.
            QSignalSpy told(&settings, &Settings::listUnreadable);
            ClinicianProfileStore store(settings);
            store.load();
            QCOMPARE(store.profile(), expected);
            QCOMPARE(told.count(), keptAside ? 1 : 0); // what the window tells the clinician
            if (!stored.isNull())
                QCOMPARE(settings.stringValue(ClinicianProfileStore::key()), stored); // never rewritten by a load

            // The first edit saves the profile as read, and the stored copy stays where it was put aside.
            ClinicianProfile edited = store.profile();
            edited.specialty = QStringLiteral("Geriatrics");
            store.setProfile(edited);
            store.save();
            // Looked at after the save on purpose: the main key has been overwritten by then, and
            // the copy put aside is all that is left of the original text.
            QCOMPARE(settings.contains(asideKey), keptAside);
            if (keptAside)
                QCOMPARE(settings.stringValue(asideKey), stored);
        }
        Settings settings(settingsPath());
        QSignalSpy told(&settings, &Settings::listUnreadable);
        ClinicianProfileStore store(settings);
        store.load();
        // The saved profile is complete again, for example with an empty email where the key was
        // missing, so this load must have nothing to report.
        ClinicianProfile edited = expected;
        edited.specialty = QStringLiteral("Geriatrics");
        QCOMPARE(store.profile(), edited);
        QCOMPARE(told.count(), 0);
    }

    void settingNotifiesOnChangeAndSavesOnlyOnRequest() {
        {
            Settings settings(settingsPath());
            ClinicianProfileStore store(settings);
            QSignalSpy changed(&store, &ClinicianProfileStore::profileChanged);
            // A new store already holds the default profile, so setting an equal one is no change
            // and sends no signal.
            store.setProfile(ClinicianProfile());
            QCOMPARE(changed.count(), 0);
            store.setProfile(filled());
            QCOMPARE(changed.count(), 1);
            QVERIFY(!settings.contains(ClinicianProfileStore::key()));
        }
        {
            Settings settings(settingsPath());
            ClinicianProfileStore store(settings);
            store.load();
            // The profile set in the block above was not saved, and the store's end must not have
            // written it either.
            QCOMPARE(store.profile(), ClinicianProfile());
            store.setProfile(filled());
            store.save();
        }
        Settings settings(settingsPath());
        ClinicianProfileStore store(settings);
        store.load();
        QCOMPARE(store.profile(), filled());
    }
};

QTEST_GUILESS_MAIN(TestClinicianProfile)
#include "TestClinicianProfile.moc"
