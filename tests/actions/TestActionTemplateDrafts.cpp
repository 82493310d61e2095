// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "actions/ActionTemplateDrafts.h"
#include "actions/BuiltInActions.h"
#include "actions/IntentPrompt.h"
#include "core/Settings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace vantrel;

namespace {

// Exercises the editing of action templates: ActionTemplateDrafts holds the two texts of one
// selected action as drafts, reports whether they differ from that action, and writes them to the
// ActionStore on save. A test builds the drafts over the store that init() prepared, edits through
// the setters, then compares drafts or store with what builtIn() returns. As builtIn() hands out a
// copy, a test can alter it and pass it to the store as an edit made elsewhere.
ActionDefinition builtIn(const QString& id) {
    for (const ActionDefinition& action : builtInActions()) {
        if (action.id == id)
            return action;
    }
    // qFatal aborts the run, so a mistyped id stops here and no return value is needed after the
    // loop.
    qFatal("no built-in %s", qPrintable(id));
}

} // namespace

class TestActionTemplateDrafts : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ActionStore> m_store;

private Q_SLOTS:
    // Qt Test calls this before each test function. The fresh UUID names a file that does not
    // exist yet, so edits saved by one test cannot reach the next.
    void init() {
        m_file = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".conf");
        m_settings = std::make_unique<Settings>(m_file);
        m_store = std::make_unique<ActionStore>(*m_settings);
    }

    void opensOnTheReferralWithItsTexts() {
        const ActionTemplateDrafts drafts(*m_store);
        QCOMPARE(drafts.selectedId(), u"referral"_s);
        QCOMPARE(drafts.detectionDraft(), builtIn(u"referral"_s).detectionDescription);
        QCOMPARE(drafts.generationDraft(), builtIn(u"referral"_s).generationPrompt);
        QVERIFY(!drafts.isDirty());
    }

    void dirtyWhileADraftDiffersExactly() {
        ActionTemplateDrafts drafts(*m_store);
        const QString original = drafts.generationDraft();
        drafts.setGenerationDraft(original + u" "_s);
        QVERIFY(drafts.isDirty());
        // Putting the old text back must clear the flag, so dirtiness has to come from a
        // comparison and not from a marker set by the setter.
        drafts.setGenerationDraft(original);
        QVERIFY(!drafts.isDirty());
        drafts.setDetectionDraft(drafts.detectionDraft() + u"x"_s);
        QVERIFY(drafts.isDirty());
    }

    void switchingActionsDropsUnsavedEdits() {
        ActionTemplateDrafts drafts(*m_store);
        drafts.setDetectionDraft(u"edited"_s);
        drafts.select(u"followUp"_s);
        QCOMPARE(drafts.detectionDraft(), builtIn(u"followUp"_s).detectionDescription);
        drafts.select(u"referral"_s);
        QCOMPARE(drafts.detectionDraft(), builtIn(u"referral"_s).detectionDescription);
        QVERIFY(!drafts.isDirty());
    }

    void saveWritesTheShownActionAndTheNextPromptCarriesIt() {
        ActionTemplateDrafts drafts(*m_store);
        drafts.select(u"followUp"_s);
        drafts.setDetectionDraft(u"anything the clinician will check on later"_s);
        drafts.save();
        QVERIFY(!drafts.isDirty());
        QCOMPARE(drafts.detectionDraft(), u"anything the clinician will check on later"_s);

        ActionDefinition expected = builtIn(u"followUp"_s);
        expected.detectionDescription = u"anything the clinician will check on later"_s;
        QCOMPARE(*m_store->enabledAction(u"followUp"_s), expected); // generation prompt written back unchanged
        QCOMPARE(*m_store->enabledAction(u"referral"_s), builtIn(u"referral"_s));
        QVERIFY(IntentPrompt::systemPrompt(m_store->enabledActions())
                    .contains(u"\"followUp\": anything the clinician will check on later"_s));
        // A second Settings on the same path, opened while m_settings is still alive: the edit
        // must already be readable from the file.
        Settings reread(m_file);
        const ActionStore stored(reread);
        QCOMPARE(*stored.enabledAction(u"followUp"_s), expected);
    }

    void resetPutsEveryActionBack() {
        ActionTemplateDrafts drafts(*m_store);
        ActionDefinition followUp = builtIn(u"followUp"_s);
        followUp.detectionDescription = u"edited elsewhere"_s;
        // This edit bypasses the drafts and touches an action that is not selected, so a reset
        // limited to the selected one would fail the comparison of the whole list.
        m_store->update(followUp);
        drafts.setDetectionDraft(u"unsaved"_s);
        drafts.resetToDefaults();
        QCOMPARE(m_store->items(), builtInActions());
        QCOMPARE(drafts.selectedId(), u"referral"_s);
        QCOMPARE(drafts.detectionDraft(), builtIn(u"referral"_s).detectionDescription);
        QVERIFY(!drafts.isDirty());
    }

    void noEnabledActionWithTheSelectedId() {
        ActionDefinition referral = builtIn(u"referral"_s);
        referral.enabled = false;
        m_store->update(referral);
        ActionTemplateDrafts drafts(*m_store);
        QCOMPARE(drafts.selectedAction(), std::nullopt);
        QCOMPARE(drafts.detectionDraft(), QString());
        QCOMPARE(drafts.generationDraft(), QString());
        // With no enabled action there is nothing to differ from, so typed text does not count as
        // dirty and save() must leave the disabled definition as it is.
        drafts.setDetectionDraft(u"typed"_s);
        QVERIFY(!drafts.isDirty());
        drafts.save();
        QCOMPARE(m_store->items().first(), referral);
    }

    // Here the drafts open while the action is still enabled, so save() has to consult the store
    // again; relying on what it found at construction would overwrite the disabled definition.
    void saveAfterTheActionWasDisabledMeanwhileDoesNothing() {
        ActionTemplateDrafts drafts(*m_store);
        drafts.setDetectionDraft(u"typed"_s);
        ActionDefinition referral = builtIn(u"referral"_s);
        referral.enabled = false;
        m_store->update(referral);
        drafts.save();
        QCOMPARE(m_store->items().first(), referral);
    }
};

QTEST_GUILESS_MAIN(TestActionTemplateDrafts)
#include "TestActionTemplateDrafts.moc"
