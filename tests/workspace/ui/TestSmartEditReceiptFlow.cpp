// SPDX-License-Identifier: GPL-3.0-or-later
// From an enhance with a saved rule to the receipt chip above the note and back: the rule rewrites the reply
// (a note, or the body of a letter), the chip opens by itself the first time, and its "Undo" puts the model's
// wording back in the note while the store counts the revert.

#include "actions/LetterAssembly.h"
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "enhance/EnhanceEstimator.h"
#include "enhance/EnhanceProviderRegistry.h"
#include "enhance/EnhanceRun.h"
#include "enhance/ScriptedEnhanceProvider.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditStore.h"
#include "smartedits/ui/SmartEditReceiptChip.h"
#include "support/PromptPresetFixture.h"
#include "support/SmartEditFixture.h"
#include "workspace/StoredSmartEditChain.h"
#include "workspace/ui/NotePanel.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// The one date for both the run's clock and the expected letters, so that their date lines agree.
const QDate today(2026, 3, 5);

// Used both as the session's recipient and in the expected letter, so the two cannot drift apart.
CorrespondenceRecipient drLee() {
    CorrespondenceRecipient recipient;
    recipient.name = QStringLiteral("Dr Lee");
    return recipient;
}

// The sender in both the run's assembler and letterAround(); different profiles would make the
// letters differ.
ClinicianProfile wu() {
    ClinicianProfile profile;
    profile.name = QStringLiteral("Sam Wu");
    return profile;
}

/// The letter to Dr Lee around `body`, as the application files it.
QString letterAround(const QString& body) { return assembleLetter(body, drLee(), std::nullopt, {}, wu(), today); }

} // namespace

// Runs one enhance with a scripted model and a stored rule, then undoes the rule from the chip in
// a real NotePanel. The reply passes through the rule, becomes a version in the session, and
// reaches the panel's editor and chip from there. The same steps run for a plain note and for a
// letter, where the rule and its undo touch only the body inside the letter. Expected letters are
// built with the assembler the run is given, using the same recipient, sender and date.
class TestSmartEditReceiptFlow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void undoFromTheChipRestoresTheModelsWording_data() {
        QTest::addColumn<bool>("letter");
        QTest::newRow("note") << false;
        QTest::newRow("letter") << true;
    }
    void undoFromTheChipRestoresTheModelsWording() {
        QFETCH(bool, letter);
        test::SealedSmartEditStore sealed;
        QVERIFY(sealed.open());
        SmartEditStore& store = *sealed.store;
        // The rule under test replaces "mm Hg" with "mmHg", and the scripted reply contains that
        // text exactly once.
        store.add(test::replacingEdit(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg")));

        Settings settings(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        SessionStore session(settings);
        // The session must name the provider registered below, which is the only one in the
        // registry.
        session.setSelectedEnhanceProviderId(EnhanceProviderID::cloud);
        session.setTranscriptText(QStringLiteral("BP one twenty on eighty."));
        PromptStore prompts(settings, QStringList{});
        prompts.setItems({test::preset(QStringLiteral("note"), true)});
        EnhanceEstimator estimator(settings, nullptr);
        auto cloud = std::make_unique<test::ScriptedEnhanceProvider>(EnhanceProviderID::cloud);
        // The registry takes ownership of the provider below; this plain pointer is kept so that
        // the test can still answer as the model, and holds as long as the registry does.
        test::ScriptedEnhanceProvider* model = cloud.get();
        std::vector<std::unique_ptr<EnhanceProvider>> providers;
        providers.push_back(std::move(cloud));
        EnhanceProviderRegistry registry(std::move(providers));
        EnhanceRun::Neighbours neighbours;
        // Gives the run a chain for the prompt it uses. The lambda holds the store by reference,
        // so the store has to outlive the run, as it does by being declared first.
        neighbours.smartEdits = [&store](const QString& promptId) {
            return std::make_unique<StoredSmartEditChain>(store, promptId);
        };
        // In this row the reply is filed as a letter, which takes a confirmed recipient in the
        // session and an assembler in the run's neighbours. The note row sets neither.
        if (letter) {
            session.setRecipient(drLee());
            session.setRecipientStatus(RecipientStatus::confirmed);
            neighbours.assembleLetter = [](const QString& body, const CorrespondenceRecipient& to,
                                           const std::optional<PatientIdentity>& patient, const QStringList& cc,
                                           const QDate& date) {
                // The sender is added here because the run passes on only the body, recipient,
                // patient, copies and date.
                return assembleLetter(body, to, patient, cc, wu(), date);
            };
        }
        ManualClock clock{QDateTime(today, QTime(9, 0), Qt::UTC)};
        EnhanceRun run(session, registry, estimator, prompts, std::move(neighbours), clock);

        NotePanel panel(session, settings, nullptr, &store);
        panel.resize(800, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        SmartEditReceiptChip* chip = panel.receiptChip();
        QVERIFY(!chip->isVisible());

        run.start();
        EnhanceResponse reply;
        reply.enhancedText = QStringLiteral(" BP 120/80 mm Hg, stable. \n");
        reply.modelLabel = QStringLiteral("Model X");
        reply.usedProviderId = EnhanceProviderID::cloud;
        // The run waits for the model until this call. The new version is read straight
        // afterwards, so the rule has been applied by the time answer() returns.
        model->answer(reply);
        // A letter's body loses the blanks and the line break around the reply, while a note keeps
        // them exactly as the model sent them.
        const QString wording =
            letter ? QStringLiteral("BP 120/80 mm Hg, stable.") : QStringLiteral(" BP 120/80 mm Hg, stable. \n");
        // replace() changes the string it is called on, so it works on a copy and `wording` stays
        // available for the check after the undo. The body becomes "BP 120/80 mmHg, stable." in
        // the letter row.
        const QString rewritten = QString(wording).replace(QStringLiteral("mm Hg"), QStringLiteral("mmHg"));
        const QUuid version = session.versions().last().id;
        QCOMPARE(session.versions().last().body, letter ? letterAround(rewritten) : rewritten);
        QTRY_COMPARE(panel.versionEditor()->toPlainText(), session.versions().last().body);

        // The first time this edit fired: the chip opens by itself, once.
        QVERIFY(chip->isVisible());
        QCOMPARE(chip->text(), QStringLiteral("1 SmartEdit applied"));
        QVERIFY(chip->isExpanded());
        // The receipt records that the chip has opened by itself. The mark may come slightly after
        // the popover, hence the polling.
        QTRY_VERIFY(session.smartEditReceipts().value(version).hasAutoExpanded);

        auto* undo = chip->popoverContent()->findChild<QPushButton*>(QStringLiteral("undoSmartEdit"));
        QVERIFY(undo && undo->isEnabled());
        QTest::mouseClick(undo, Qt::LeftButton);
        // In the letter row the frame around the body must come through the undo unchanged, with
        // only the model's "mm Hg" back in place.
        QCOMPARE(session.versions().last().body, letter ? letterAround(wording) : wording);
        QTRY_COMPARE(panel.versionEditor()->toPlainText(), session.versions().last().body);
        QCOMPARE(chip->text(), QStringLiteral("1 SmartEdit undone"));
        // The undo adds a revert and does not take back the application, so both counts end at 1.
        QCOMPARE(store.items().first().stats.appliedCount, 1);
        QCOMPARE(store.items().first().stats.revertedCount, 1);
        // Completes the store's outstanding writes before the store is destroyed at the end of the
        // test.
        store.finishSaving();
    }
};

QTEST_MAIN(TestSmartEditReceiptFlow)
#include "TestSmartEditReceiptFlow.moc"
