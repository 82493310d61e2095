// SPDX-License-Identifier: GPL-3.0-or-later
// The saved smart edits on a real enhance run: the store's edits in the prompt's scope shape the system
// prompt and rewrite the reply, the receipt keeps what undo needs, and the store counts each edit once.

#include "core/Settings.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "enhance/ScriptedEnhanceProvider.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditApplication.h"
#include "smartedits/SmartEditStore.h"
#include "support/PromptPresetFixture.h"
#include "support/SmartEditFixture.h"
#include "workspace/StoredSmartEditChain.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// All times come from a clock that starts here and moves only when a test sets it, so time stamps
// can be compared exactly.
const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
const QString heading = QStringLiteral("# Your saved corrections (apply these to this note)");

EnhanceResponse reply(const QString& text) {
    EnhanceResponse response;
    response.enhancedText = text;
    response.modelLabel = QStringLiteral("Model X");
    response.usedProviderId = EnhanceProviderID::cloud;
    return response;
}

} // namespace

class TestStoredSmartEditChain : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared ahead of the store, session and run that are given this clock, so it is destroyed
    // after them.
    ManualClock m_clock{now};
    std::unique_ptr<test::SealedSmartEditStore> m_sealed;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<PromptStore> m_prompts;
    std::unique_ptr<EnhanceEstimator> m_estimator;
    std::unique_ptr<EnhanceProviderRegistry> m_registry;
    // Not owned: the provider belongs to m_registry, and the pointer is good only until init
    // builds the next registry.
    test::ScriptedEnhanceProvider* m_cloud = nullptr;
    std::unique_ptr<EnhanceRun> m_run;

    // Any other neighbours come from the caller, but smartEdits is always overwritten here.
    // Calling this again replaces the run.
    void makeRun(EnhanceRun::Neighbours neighbours = {}) {
        neighbours.smartEdits = [this](const QString& promptId) {
            // Each call builds a new chain for the prompt id passed in, and m_sealed->store is
            // looked up at that moment, not when the run is made. The store must therefore outlive
            // the run's use of this function.
            return std::make_unique<StoredSmartEditChain>(*m_sealed->store, promptId);
        };
        m_run = std::make_unique<EnhanceRun>(*m_session, *m_registry, *m_estimator, *m_prompts, std::move(neighbours),
                                             m_clock);
    }

private Q_SLOTS:
    void init() {
        m_sealed = std::make_unique<test::SealedSmartEditStore>();
        QVERIFY(m_sealed->open(m_clock));
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings, m_clock);
        m_session->setSelectedEnhanceProviderId(EnhanceProviderID::cloud);
        // The wording differs from the scripted reply ("120 on 80" against "120/80"), so the check
        // on the receipt's source text can tell the reply from the transcript.
        m_session->setTranscriptText(QStringLiteral("Pt seen, BP 120 on 80 mm Hg."));
        PromptPreset note = test::preset(QStringLiteral("note"), true);
        note.body = QStringLiteral("Write a note.");
        m_prompts = std::make_unique<PromptStore>(*m_settings, QStringList{});
        m_prompts->setItems({note});
        m_estimator = std::make_unique<EnhanceEstimator>(*m_settings, nullptr);
        auto cloud = std::make_unique<test::ScriptedEnhanceProvider>(EnhanceProviderID::cloud);
        // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
        // null.
        m_cloud = cloud.get();
        // Filled with push_back because an initializer list would have to copy its elements, and
        // unique_ptr cannot be copied.
        std::vector<std::unique_ptr<EnhanceProvider>> providers;
        providers.push_back(std::move(cloud));
        m_registry = std::make_unique<EnhanceProviderRegistry>(std::move(providers));
    }
    // The run goes first because its smartEdits function reaches into the store.
    void cleanup() {
        m_run.reset();
        m_sealed.reset();
    }

    // Six edits cover the cases: rule and directive together, directive alone, rule alone, wrong
    // scope, switched off, and a rule that finds nothing.
    void theEditsInScopeShapeThePromptAndTheNote() {
        SmartEdit units = test::replacingEdit(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg"));
        units.tier = SmartEditTier::both;
        // The spaces at both ends are deliberate: the prompt must show the line trimmed, as "-
        // Write mmHg.".
        units.directiveText = QStringLiteral(" Write mmHg. ");
        units = m_sealed->store->add(units);
        const SmartEdit brief =
            m_sealed->store->add(test::directiveEdit(QStringLiteral("Brief"), QStringLiteral("Be brief.")));
        // The lower-case "pt" also matches "Pt" in the reply, and the replacement goes in as
        // written, giving "patient seen." without a capital.
        const SmartEdit patient = m_sealed->store->add(
            test::replacingEdit(QStringLiteral("Patient"), QStringLiteral("pt"), QStringLiteral("patient")));
        // The run uses the prompt "note", so this scope is out of reach. The reply does contain
        // "seen", so a leak would show up as an "x" in the body.
        const SmartEdit elsewhere = m_sealed->store->add(
            test::replacingEdit(QStringLiteral("Elsewhere"), QStringLiteral("seen"), QStringLiteral("x"),
                                SmartEditScope::prompt(QStringLiteral("other"))));
        SmartEdit off =
            m_sealed->store->add(test::replacingEdit(QStringLiteral("Off"), QStringLiteral("BP"), QStringLiteral("x")));
        m_sealed->store->setEnabled(off.id, false);
        // In scope and enabled but without a match, so it belongs in the chain and among the
        // unmatched edits, yet gets no entry and no count.
        const SmartEdit idle = m_sealed->store->add(
            test::replacingEdit(QStringLiteral("Idle"), QStringLiteral("absent"), QStringLiteral("x")));
        makeRun();

        m_run->start();
        QCOMPARE(m_cloud->requests.size(), 1);
        const QString prompt = m_cloud->requests.first().systemPrompt;
        // The directives follow the prompt's own body in the order the edits were added. Only the
        // start is compared, so whatever follows the list is left open.
        QVERIFY2(prompt.startsWith(QStringLiteral("Write a note.\n\n%1\n- Write mmHg.\n- Be brief.\n").arg(heading)),
                 qPrintable(prompt));
        QCOMPARE(prompt.count(heading), 1);

        // Time moves between request and reply so that lastAppliedAt can show which of the two it
        // records: 09:00:30 is the arrival of the reply, 09:00:00 would be the start.
        m_clock.set(now.addSecs(30));
        m_cloud->answer(reply(QStringLiteral("Pt seen. BP 120/80 mm Hg.")));
        const TranscriptVersion& version = m_session->versions().last();
        QCOMPARE(version.body, QStringLiteral("patient seen. BP 120/80 mmHg."));
        const SmartEditReceipt receipt = m_session->smartEditReceipts().value(version.id);
        QCOMPARE(receipt.sourceText, QStringLiteral("Pt seen. BP 120/80 mm Hg."));
        // No letter is assembled in this test, so the body is the applied text and nothing else.
        QCOMPARE(receipt.appliedText, version.body);
        QCOMPARE(receipt.directiveNames, (QStringList{"Units", "Brief"}));
        // The four are Units, Brief, Patient and Idle; Elsewhere is dropped for its scope and Off
        // for being disabled.
        QCOMPARE(receipt.chain.size(), 4); // the enabled edits in scope, rule-bearing or not
        QCOMPARE(receipt.chain.first().id, units.id);
        // Entries stand for rules that changed the text, here Units and Patient. Brief acted only
        // through the prompt and appears in directiveNames instead.
        QCOMPARE(receipt.entries.size(), 2);
        QCOMPARE(receipt.entries.first().changes,
                 (QList<SmartEditChange>{{QStringLiteral("mm Hg"), QStringLiteral("mmHg"), std::nullopt}}));
        QVERIFY(receipt.entries.first().isFirstApplication);
        // Brief is absent here although it has no entry: with no rule to match, it cannot count as
        // unmatched.
        QCOMPARE(receipt.unmatchedEdits(), QList<SmartEdit>{m_sealed->stored(idle.id)});

        // Each edit that acted counts once, by its rule, its directive or both; the others not at all.
        QCOMPARE(m_sealed->stored(units.id).stats.appliedCount, 1);
        QCOMPARE(m_sealed->stored(brief.id).stats.appliedCount, 1);
        QCOMPARE(m_sealed->stored(patient.id).stats.appliedCount, 1);
        QCOMPARE(m_sealed->stored(patient.id).stats.lastAppliedAt, now.addSecs(30));
        for (const QUuid& id : {elsewhere.id, off.id, idle.id})
            QCOMPARE(m_sealed->stored(id).stats.appliedCount, 0);

        // The receipt's undo gives the note without one edit, recomputed from the reply.
        QCOMPARE(undoSmartEdit(receipt, units.id).text, QStringLiteral("patient seen. BP 120/80 mm Hg."));
    }

    void anEnhanceWhileTheEditsOpenSaysItRanWithoutThem() {
        m_sealed->store->add(
            test::replacingEdit(QStringLiteral("Patient"), QStringLiteral("pt"), QStringLiteral("patient")));
        // The edit has to be saved before the store is opened again, or the second enhance would
        // find nothing to apply.
        m_sealed->store->finishSaving();
        m_sealed->beginOpening(m_clock); // the keyring has not answered yet
        // Confirms that the run really starts during opening; otherwise the checks below would
        // test the wrong case.
        QVERIFY(m_sealed->store->isLoading());
        makeRun();
        m_run->start();
        // The reply contains a match for the saved edit, so an unchanged body proves that no rule
        // ran.
        m_cloud->answer(reply(QStringLiteral("Pt seen.")));

        const TranscriptVersion& version = m_session->versions().last();
        QCOMPARE(version.body, QStringLiteral("Pt seen."));
        // There must be no receipt at all, rather than one with no entries.
        QVERIFY(!m_session->smartEditReceipts().contains(version.id));
        QVERIFY2(m_session->enhancementStatus().endsWith(
                     QStringLiteral("Your SmartEdits were still opening, so none were applied.")),
                 qPrintable(m_session->enhancementStatus()));

        // Once open, the next enhance uses them and says nothing of the kind.
        QTRY_VERIFY(!m_sealed->store->isLoading());
        // The same run object is started again, so whether the store is still opening must be
        // judged anew for each enhance and not once when the run is made.
        m_run->start();
        m_cloud->answer(reply(QStringLiteral("Pt seen.")));
        QCOMPARE(m_session->versions().last().body, QStringLiteral("patient seen."));
        QVERIFY(!m_session->enhancementStatus().contains(QStringLiteral("SmartEdits")));
    }

    void aLetterCarriesTheAppliedTextSoUndoFindsIt() {
        m_sealed->store->add(
            test::replacingEdit(QStringLiteral("Patient"), QStringLiteral("pt"), QStringLiteral("patient")));
        CorrespondenceRecipient recipient;
        recipient.name = QStringLiteral("Dr Lee");
        m_session->setRecipient(recipient);
        m_session->setRecipientStatus(RecipientStatus::confirmed);
        EnhanceRun::Neighbours neighbours;
        // The arguments after the body are ignored and the greeting is fixed. What matters is the
        // trimming: the letter holds the text without its outer white space, so a receipt that
        // kept the white space could not be found in it.
        neighbours.assembleLetter = [](const QString& body, const CorrespondenceRecipient&,
                                       const std::optional<PatientIdentity>&, const QStringList&, const QDate&) {
            return QStringLiteral("Dear Dr Lee,\n\n") + body.trimmed() + QStringLiteral("\n\nYours sincerely,\nDr Wu");
        };
        makeRun(std::move(neighbours));
        m_run->start();
        // White space at both ends makes the reply differ from what the letter will contain, which
        // is the case this test is about.
        m_cloud->answer(reply(QStringLiteral("\n  Thank you for referring this pt.  \n")));

        // A copy, because the undo below is carried out by hand on this body and not in the
        // session.
        TranscriptVersion version = m_session->versions().last();
        QCOMPARE(version.body,
                 QStringLiteral("Dear Dr Lee,\n\nThank you for referring this patient.\n\nYours sincerely,\nDr Wu"));
        const SmartEditReceipt receipt = m_session->smartEditReceipts().value(version.id);
        QCOMPARE(receipt.appliedText, QStringLiteral("Thank you for referring this patient."));
        const qsizetype at = version.body.indexOf(receipt.appliedText);
        // indexOf gives -1 when the text is missing, and the replacement below needs a real
        // position.
        QVERIFY(at >= 0);
        // The length removed is that of the applied text, not of its replacement: 37 characters
        // ending in "patient." give way to 32 ending in "pt.", and the greeting and sign-off stay
        // whole.
        version.body.replace(at, receipt.appliedText.size(),
                             undoSmartEdit(receipt, receipt.entries.first().smartEditId).text);
        QCOMPARE(version.body,
                 QStringLiteral("Dear Dr Lee,\n\nThank you for referring this pt.\n\nYours sincerely,\nDr Wu"));
    }
};

QTEST_GUILESS_MAIN(TestStoredSmartEditChain)
#include "TestStoredSmartEditChain.moc"
