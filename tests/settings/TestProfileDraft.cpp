// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "settings/ProfileDraft.h"
#include "store/ClinicianProfileStore.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
// Lets a ClinicianProfile travel through QVariant, which addColumn and QFETCH rely on. The macro
// belongs at global scope, ahead of the first use.
Q_DECLARE_METATYPE(ClinicianProfile)

/// The Profile tab's draft: what the letterhead preview shows, and that every edit is stored as typed.
class TestProfileDraft : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    // Each call returns a new path, "1.conf", then "2.conf", so no test reads settings that
    // another one wrote. The files go when m_dir is destroyed.
    QString nextFile() { return m_dir.filePath(QString::number(++m_files) + QStringLiteral(".conf")); }

    // Fields other than the name keep their defaults. The default title is what puts "Dr" in front
    // of the names in the rows below.
    static ClinicianProfile named(const QString& name) {
        ClinicianProfile profile;
        profile.name = name;
        return profile;
    }

private Q_SLOTS:
    void letterheadPreview_data() {
        QTest::addColumn<ClinicianProfile>("profile");
        QTest::addColumn<QString>("preview"); // empty: the no-name message
        // The name alone decides whether there is a preview; filled post-nominals and practice
        // name do not bring one about.
        ClinicianProfile noName;
        noName.postNominals = QStringLiteral("MBBS");
        noName.practiceName = QStringLiteral("Riverside Renal Clinic");
        QTest::newRow("no name, other fields filled") << noName << "";
        QTest::newRow("name of blanks") << named(QStringLiteral(" \n\t ")) << "";
        QTest::newRow("name trimmed") << named(QStringLiteral("  Jane Citizen ")) << "Dr Jane Citizen";
        ClinicianProfile noTitle = named(QStringLiteral("Jane Citizen"));
        // An empty title must also take its separating space with it, so the line starts directly
        // with the name.
        noTitle.title.clear();
        QTest::newRow("title cleared") << noTitle << "Jane Citizen";
        ClinicianProfile full = named(QStringLiteral("Jane Citizen"));
        full.postNominals = QStringLiteral("MBBS FRACP");
        full.specialty = QStringLiteral("Consultant Nephrologist");
        // The line break inside the address is kept, so this one field fills two lines of the
        // preview.
        full.address = QStringLiteral("12 Example St\nSydney NSW 2000");
        full.providerNumber = QStringLiteral("1234567A");
        full.phone = QStringLiteral("(02) 1234 5678");
        QTest::newRow("every line")
            << full
            << "Dr Jane Citizen, MBBS FRACP\nConsultant Nephrologist\n12 Example St\nSydney NSW "
               "2000\nProvider No. 1234567A\nTel. (02) 1234 5678";
        ClinicianProfile phoneOnly = named(QStringLiteral("Jane Citizen"));
        phoneOnly.phone = QStringLiteral("0400 000 000");
        // A field holding only blanks counts as empty: no "Provider No." label may be left
        // standing without a number.
        phoneOnly.providerNumber = QStringLiteral("  ");
        QTest::newRow("blank provider number leaves its line out") << phoneOnly << "Dr Jane Citizen\nTel. 0400 000 000";
    }
    void letterheadPreview() {
        QFETCH(ClinicianProfile, profile);
        QFETCH(QString, preview);
        const std::optional<QString> shown = ProfileDraft::signaturePreview(profile);
        // The preview must be absent exactly when the row expects none. An empty string in place
        // of nullopt would fail here.
        QCOMPARE(shown.has_value(), !preview.isEmpty());
        if (shown)
            QCOMPARE(*shown, preview);
    }

    void everyEditIsStoredAsTyped() {
        Settings settings(nextFile());
        ClinicianProfileStore store(settings);
        store.load();
        ProfileDraft draft(store);
        QVERIFY(!settings.contains(SettingsKeys::clinicianProfile)); // making the draft writes nothing

        // A pointer to member selects the field, so one setter serves every text field of the
        // profile.
        draft.set(&ClinicianProfile::name, QStringLiteral(" J"));
        // A second store over the same settings shows what was really written there, not what the
        // first store holds in memory.
        ClinicianProfileStore reread(settings);
        reread.load();
        QCOMPARE(reread.profile().name, QStringLiteral(" J")); // untrimmed, stored at the first keystroke

        draft.set(&ClinicianProfile::title, QString());
        // Loading again is needed, since reread still holds the profile from before the title was
        // cleared.
        reread.load();
        QCOMPARE(reread.profile().title, QString()); // a cleared title does not fall back to "Dr"
        // Comparing whole profiles shows that the second edit kept the first: the name is still "
        // J" next to the cleared title.
        QCOMPARE(reread.profile(), draft.value());
    }

    void storeChangedElsewhereDoesNotReachTheDraft() {
        Settings settings(nextFile());
        ClinicianProfileStore store(settings);
        // The draft takes its values from the store here, when the name is still empty. Later
        // changes to the store do not alter them.
        ProfileDraft draft(store);
        store.setProfile(named(QStringLiteral("Someone Else")));
        QCOMPARE(draft.value().name, QString());
        // Editing only the phone writes the draft's empty name too, replacing "Someone Else" in
        // the store.
        draft.set(&ClinicianProfile::phone, QStringLiteral("1"));
        QCOMPARE(store.profile().name, QString()); // the draft as a whole is what is stored
    }
};

QTEST_GUILESS_MAIN(TestProfileDraft)
#include "TestProfileDraft.moc"
