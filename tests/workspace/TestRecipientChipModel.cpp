// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "session/SessionStore.h"
#include "workspace/RecipientChipModel.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

using Shown = RecipientChipModel::Shown;

namespace {

// Gives a GP recipient with a fresh random id on each call, so the tests compare single fields
// rather than whole recipients. Left out, the evidence is a null string.
CorrespondenceRecipient jones(const QString& evidence = {}) {
    return {QUuid::createUuid(),    u"Dr John Jones"_s, CorrespondenceRecipient::Role::gp,
            u"City Heart Clinic"_s, evidence,           CorrespondenceRecipient::Source::document};
}

} // namespace

// Checks the static functions of RecipientChipModel against a real SessionStore. A test puts the
// session into a state, calls the model with that session, and then checks the returned value or
// reads the session back. No model object is made, because the session is passed to each call and
// holds what the calls change.
class TestRecipientChipModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_session, which is built from it: members are destroyed in reverse order,
    // so the session goes first when the test object ends.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The random file name keeps
    // settings saved by one row from being read by the next.
    void init() {
        m_settings =
            std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf"));
        m_session = std::make_unique<SessionStore>(*m_settings);
    }

    // The enum values travel as int and are cast back in the test, so a mismatch is printed as
    // numbers.
    void choosesWhatIsShown_data() {
        QTest::addColumn<bool>("detecting");
        QTest::addColumn<bool>("hasRecipient");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("shown");
        using S = RecipientStatus;
        // A running detection outranks whatever the session already holds, even a confirmed
        // recipient.
        QTest::newRow("detecting over a confirmed chip") << true << true << int(S::confirmed) << int(Shown::detecting);
        QTest::newRow("detecting without recipient") << true << false << int(S::none) << int(Shown::detecting);
        // A status without a recipient shows nothing; the "status none" row covers the reverse, a
        // recipient without a status.
        QTest::newRow("proposed without recipient") << false << false << int(S::proposed) << int(Shown::nothing);
        QTest::newRow("confirmed without recipient") << false << false << int(S::confirmed) << int(Shown::nothing);
        QTest::newRow("status none") << false << true << int(S::none) << int(Shown::nothing);
        QTest::newRow("proposed") << false << true << int(S::proposed) << int(Shown::proposal);
        QTest::newRow("confirmed") << false << true << int(S::confirmed) << int(Shown::confirmed);
        QTest::newRow("dismissed") << false << true << int(S::dismissed) << int(Shown::nothing);
    }
    void choosesWhatIsShown() {
        QFETCH(bool, detecting);
        QFETCH(bool, hasRecipient);
        QFETCH(int, status);
        QFETCH(int, shown);
        m_session->setIsDetectingRecipient(detecting);
        if (hasRecipient)
            m_session->setRecipient(jones());
        // Set last, so that shown() reads the row's status whatever the earlier setters left
        // behind.
        m_session->setRecipientStatus(RecipientStatus(status));
        QCOMPARE(int(RecipientChipModel::shown(*m_session)), shown);
    }

    void patientLineNeedsANameThatIsNotBlank_data() {
        QTest::addColumn<std::optional<PatientIdentity>>("patient");
        QTest::addColumn<QString>("line");
        QTest::newRow("no patient") << std::optional<PatientIdentity>() << QString();
        // The date of birth is filled in so that the blank name alone can be the reason for the
        // empty line.
        QTest::newRow("name of three spaces")
            << std::optional(PatientIdentity{u"   "_s, u"17/02/1971"_s, {}, {}}) << QString();
        QTest::newRow("no date of birth")
            << std::optional(PatientIdentity{u"Mary Jones"_s, {}, {}, {}}) << u"RE: Mary Jones"_s;
        QTest::newRow("with date of birth") << std::optional(PatientIdentity{u"Mary Jones"_s, u"17/02/1971"_s, {}, {}})
                                            << u"RE: Mary Jones, DOB 17/02/1971"_s;
    }
    void patientLineNeedsANameThatIsNotBlank() {
        QFETCH(std::optional<PatientIdentity>, patient);
        QFETCH(QString, line);
        m_session->setPatient(patient);
        QCOMPARE(RecipientChipModel::patientLine(*m_session), line);
    }

    // Without evidence the tooltip falls back to a fixed text; with it, the evidence alone is
    // shown between curly quotes.
    void confirmToolTipQuotesTheEvidence() {
        QCOMPARE(RecipientChipModel::confirmToolTip(jones()), u"Confirm recipient"_s);
        QCOMPARE(RecipientChipModel::confirmToolTip(jones(u"Dr John Jones, Cardiologist"_s)),
                 u"\u201CDr John Jones, Cardiologist\u201D"_s);
    }

    void confirmAndDismiss() {
        int confirmed = 0;
        m_session->setRecipient(jones());
        m_session->setRecipientStatus(RecipientStatus::proposed);
        // An empty callback is accepted, and the status still moves from proposed to confirmed.
        RecipientChipModel::confirm(*m_session, {});
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::confirmed);
        RecipientChipModel::confirm(*m_session, [&] { ++confirmed; });
        QCOMPARE(confirmed, 1); // runs again when already confirmed

        // Patient and copy list are filled first to show that dismissing changes the status and
        // leaves the recipient, patient and list in place.
        m_session->setPatient(PatientIdentity{u"Mary Jones"_s, {}, {}, {}});
        m_session->setCcList({u"Dr A. Other"_s});
        RecipientChipModel::dismiss(*m_session);
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::dismissed);
        QCOMPARE(m_session->recipient()->name, u"Dr John Jones"_s);
        QCOMPARE(m_session->patient()->name, u"Mary Jones"_s);
        QCOMPARE(m_session->ccList(), QStringList{u"Dr A. Other"_s});
        QCOMPARE(confirmed, 1);
    }

    // The first write makes the recipient, with a new id and defaults for the other fields; later
    // writes change that same recipient, so the id stays.
    void editorWritesMakeARecipientWhenThereIsNone() {
        RecipientChipModel::setRecipientPractice(*m_session, u"Harbour Clinic"_s);
        const CorrespondenceRecipient made = *m_session->recipient();
        QVERIFY(!made.id.isNull());
        QCOMPARE(made.name, QString());
        QCOMPARE(made.role, CorrespondenceRecipient::Role::other);
        QCOMPARE(made.practice, u"Harbour Clinic"_s);
        QCOMPARE(made.evidence, QString());
        QCOMPARE(made.source, CorrespondenceRecipient::Source::document);
        // Typing in the editor does not raise the status, and with status none shown() gives
        // nothing.
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::none);

        RecipientChipModel::setRecipientName(*m_session, u" Dr Amy Li "_s);
        RecipientChipModel::setRecipientRole(*m_session, CorrespondenceRecipient::Role::specialist);
        // An empty practice is stored as no value, but the single space written below is kept: the
        // setter tests for empty, not for blank.
        RecipientChipModel::setRecipientPractice(*m_session, QString());
        const CorrespondenceRecipient edited = *m_session->recipient();
        QCOMPARE(edited.id, made.id);
        QCOMPARE(edited.name, u" Dr Amy Li "_s);
        QCOMPARE(edited.role, CorrespondenceRecipient::Role::specialist);
        QCOMPARE(edited.practice, std::nullopt);
        RecipientChipModel::setRecipientPractice(*m_session, u" "_s);
        QCOMPARE(m_session->recipient()->practice, u" "_s);
    }

    void editorWritesMakeAPatientWhenThereIsNone() {
        m_session->setRecipient(jones());
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        RecipientChipModel::setPatientDob(*m_session, u"17/02/1971"_s);
        QCOMPARE(*m_session->patient(), (PatientIdentity{QString(), u"17/02/1971"_s, QString(), QString()}));
        m_session->setPatient(PatientIdentity{u"Mary"_s, u"1/1/70"_s, u"0412"_s, u"1 Main St"_s});
        // Clearing the name keeps the patient and its other three fields; the name becomes an
        // empty string.
        RecipientChipModel::setPatientName(*m_session, QString());
        QCOMPARE(*m_session->patient(), (PatientIdentity{QString(), u"1/1/70"_s, u"0412"_s, u"1 Main St"_s}));
        QCOMPARE(m_session->recipientStatus(), RecipientStatus::confirmed);
    }

    void useNeedsANameThatIsNotBlank() {
        QVERIFY(!RecipientChipModel::canUseRecipient(*m_session));
        // This write also makes the recipient, so the refusal now comes from the blank name and
        // not from a missing recipient.
        RecipientChipModel::setRecipientName(*m_session, u" \n\t "_s);
        QVERIFY(!RecipientChipModel::canUseRecipient(*m_session));
        RecipientChipModel::setRecipientName(*m_session, u" \nD "_s);
        QVERIFY(RecipientChipModel::canUseRecipient(*m_session));
    }

    // The text is split at each newline and empty parts are kept: "Dr A\n\nDr B\n" gives four
    // entries, the second and last empty. Dropping them would stop ccText() from giving back
    // exactly what was typed.
    void copyTextKeepsEveryLine() {
        RecipientChipModel::setCcText(*m_session, u"Dr A\n\nDr B\n"_s);
        QCOMPARE(m_session->ccList(), (QStringList{u"Dr A"_s, QString(), u"Dr B"_s, QString()}));
        QCOMPARE(RecipientChipModel::ccText(*m_session), u"Dr A\n\nDr B\n"_s);
    }
};

QTEST_GUILESS_MAIN(TestRecipientChipModel)
#include "TestRecipientChipModel.moc"
