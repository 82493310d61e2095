// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SessionStore.h"
#include "smartedits/SmartEditApplication.h"
#include "smartedits/SmartEditSaveSheetModel.h"
#include "smartedits/SmartEditStore.h"
#include "store/FileBytes.h"
#include "support/NoteSessionFixture.h"
#include "support/PrintedLines.h"
#include "support/SmartEditFixture.h"
#include "workspace/SmartEditCapture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// Exercises the path from selected note text to a stored smart edit: SmartEditCapture::begin opens
// a pending capture, a SmartEditSaveSheetModel turns its suggestion into a submission, and save
// writes the edit to a sealed store and may run it on the note. Results are read back from the
// note body, the version's receipt, the store's items and the session's debug messages. A Fixture
// must be opened before its capture is used. Saving finishes asynchronously, so the tests wait
// until capture and store are idle before checking anything.
QStringList messages(const SessionStore& session) {
    QStringList out;
    for (const DebugEvent& event : session.debugEvents())
        out.append(event.message);
    return out;
}

// Builds a deterministic edit without going through the sheet, for chains that a test puts in
// place itself. Each call draws a new id, so a test that compares ids has to keep the returned
// object rather than build the edit again.
SmartEdit ruleEdit(const QString& name, DeterministicRule rule, qint64 position) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = name;
    edit.tier = SmartEditTier::deterministic;
    edit.rule = std::move(rule);
    edit.position = position;
    edit.createdAt = edit.updatedAt = QDateTime::currentDateTimeUtc();
    return edit;
}

// The values go in by position: what to match, what to do with the match, and a third member left
// unset. replacing("pt", "patient") gives a rule that turns "The pt is well." into "The patient is
// well."
DeterministicRule replacing(const QString& text, const QString& with) {
    return {LiteralMatcher{text}, ReplaceAction{with}, std::nullopt};
}

/// A session with one note version, a real sealed store of smart edits and the capture over both.
struct Fixture : test::NoteSessionFixture {
    test::SealedSmartEditStore sealed;
    // Null until open() runs. Declared after sealed, so it is destroyed before the store it was
    // given, and before the session in the base class.
    std::unique_ptr<SmartEditCapture> capture;

    // Only shows the note and leaves the store closed, which lets a test prepare the store's file
    // on disk before calling open().
    explicit Fixture(const QString& body) { showNote(body); }
    /// Opens the store over what the folder holds now, and the capture over both.
    bool open() {
        // The store has to be opened first because the capture is built over *sealed.store. The
        // result doesn't say that the file was readable: with junk in the file this still returns
        // true, and the problem shows up in the store's loadFailure().
        const bool loaded = sealed.open();
        capture = std::make_unique<SmartEditCapture>(session, *sealed.store, [] { return QList<PromptPreset>{}; });
        return loaded;
    }
    std::optional<SmartEditReceipt> receipt() const { return session.smartEditReceipt(versionId); }
    /// Captures `selection` from the version and saves what the sheet proposes with option `option`.
    bool captureAndSave(const QString& selection, int option, bool applyNow = true,
                        SmartEditTier tier = SmartEditTier::deterministic) {
        // Takes the body as it stands now, so changes a test made to the version beforehand are
        // part of the capture. A selection that opens no capture ends the helper with false.
        capture->begin(selection, versionId, body());
        if (!capture->pending())
            return false;
        SmartEditSaveSheetModel sheet(capture->pending()->suggestion);
        // Defaults come first and the test's own tier, option and applyNow after them, so the
        // explicit choices have the last word.
        sheet.applyDraftDefaults();
        sheet.tier = tier;
        sheet.selectOption(option);
        sheet.applyNow = applyNow;
        const SmartEditSaveSheetModel::Submission submission = sheet.submission(QDateTime::currentDateTimeUtc());
        capture->save(submission.edit, submission.applyNow);
        // Both conditions are needed, since either object can still be busy when the other is
        // done. Waiting runs the event loop, for at most 60 seconds. True means only that both are
        // idle: a save that failed also returns true, so callers check the outcome themselves.
        return QTest::qWaitFor([&] { return !capture->isSaving() && !sealed.store->isSaving(); }, 60000);
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own, except those ending in _data, which supply
// the rows for the slot of the same name. Every test builds its own Fixture, so no note, store or
// receipt carries over.
class TestSmartEditCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no receipt to build on, the note's current body becomes the receipt's source text and
    // the new edit its whole chain. Option 0 removes the line together with its line break, so
    // "Plan: rest" moves up directly under "Seen today."
    void appliesANewRuleToANoteWithoutReceipt() {
        Fixture f(QStringLiteral("Seen today.\nBP: not recorded\nPlan: rest"));
        QVERIFY(f.open());
        // Has to exist before the save to catch what is printed during it. The session's debug
        // messages do quote the note through the edit's name, while the printed lines must not.
        test::PrintedLines printed;
        QSignalSpy pending(f.capture.get(), &SmartEditCapture::pendingChanged);
        QVERIFY(f.captureAndSave(QStringLiteral("BP: not recorded"), 0));

        QCOMPARE(f.body(), QStringLiteral("Seen today.\nPlan: rest"));
        const std::optional<SmartEditReceipt> receipt = f.receipt();
        // QVERIFY leaves the test when it fails, so the dereferences below never reach an empty
        // optional.
        QVERIFY(receipt);
        QCOMPARE(receipt->sourceText, QStringLiteral("Seen today.\nBP: not recorded\nPlan: rest"));
        QCOMPARE(receipt->appliedText, f.body());
        QCOMPARE(receipt->entries.size(), 1);
        QVERIFY(receipt->entries.first().isFirstApplication);
        QCOMPARE(receipt->chain.size(), 1);
        QCOMPARE(receipt->chain.first().id, f.sealed.store->items().first().id);
        QVERIFY(receipt->hasAutoExpanded);
        QCOMPARE(f.sealed.store->items().size(), 1);
        QCOMPARE(f.sealed.store->items().first().stats.appliedCount, 1);
        QCOMPARE(f.history.items.size(), 1);
        // Looks at the last two messages only, and in order: the edit is reported as saved first
        // and as applied to the note second.
        QCOMPARE(messages(f.session).mid(messages(f.session).size() - 2),
                 (QStringList{QStringLiteral("SmartEdit saved: Remove “BP: not recorded” [deterministic]"),
                              QStringLiteral("SmartEdit applied to the current note: Remove “BP: not recorded”")}));
        QVERIFY(!f.capture->pending());
        QCOMPARE(pending.count(), 2); // opened, then closed as saved
        for (const QString& line : printed.lines())
            QVERIFY2(!line.contains(QStringLiteral("not recorded")), qPrintable(line)); // names quote the note
    }

    // The body still begins with the receipt's applied text, so the new edit joins the existing
    // chain, which runs again from the source. The typed tail "\nSigned, Dr A" is kept out of the
    // run and put back behind its result.
    void joinsTheChainOfAnEnhancedNote() {
        // The enhance left its receipt: "pt" became "patient"; the clinician typed a line under the note.
        const QString source = QStringLiteral("The pt is well.\nBP: not recorded");
        Fixture f(QStringLiteral("The patient is well.\nBP: not recorded\nSigned, Dr A"));
        QVERIFY(f.open());
        const SmartEdit expand =
            ruleEdit(QStringLiteral("Expand pt"), replacing(QStringLiteral("pt"), QStringLiteral("patient")), 0);
        const SmartEdit undone =
            ruleEdit(QStringLiteral("Say well"), replacing(QStringLiteral("well"), QStringLiteral("fine")), 1);
        SmartEditReceipt receipt;
        receipt.sourceText = source;
        receipt.appliedText = QStringLiteral("The patient is well.\nBP: not recorded");
        receipt.chain = {expand, undone};
        // An edit listed here stays in the chain but is not run. Had "Say well" run, the note
        // would read "The patient is fine."
        receipt.revertedIds = {undone.id};
        receipt.directiveNames = {QStringLiteral("Be brief")};
        f.session.setSmartEditReceipt(f.versionId, receipt);

        QVERIFY(f.captureAndSave(QStringLiteral("BP: not recorded"), 0));
        // The blank line comes from two breaks. Removing the source's last line leaves "The
        // patient is well.\n", and the typed tail starts with a break of its own. The receipt's
        // applied text below holds the first part only, without the signature.
        QCOMPARE(f.body(), QStringLiteral("The patient is well.\n\nSigned, Dr A"));
        const std::optional<SmartEditReceipt> joined = f.receipt();
        QVERIFY(joined);
        QCOMPARE(joined->sourceText, source);
        QCOMPARE(joined->appliedText, QStringLiteral("The patient is well.\n"));
        // The chain counts all three edits, reverted one included, while the entries further down
        // cover the two that ran.
        QCOMPARE(joined->chain.size(), 3);
        QCOMPARE(joined->chain.last().id, f.sealed.store->items().first().id);
        QCOMPARE(joined->revertedIds, receipt.revertedIds);
        QCOMPARE(joined->directiveNames, receipt.directiveNames);
        QCOMPARE(joined->entries.size(), 2); // the undone edit stays out of the run
        QCOMPARE(joined->entries.first().smartEditId, expand.id);
        QVERIFY(joined->hasAutoExpanded);
    }

    // Order decides the result here. Run first on "The pt is well.", the new edit would find no
    // "patient" to replace. Run after "Expand pt", it turns "The patient is well." into "The
    // person is well."
    void runsTheNewEditWhereTheStorePlacedIt() {
        // The enhance ran "Expand pt", stored at position 5; the new edit rewrites what that one wrote, so it
        // acts only when it runs after it, as it will in every later enhance.
        Fixture f(QStringLiteral("The patient is well."));
        QVERIFY(f.open());
        SmartEdit expand = f.sealed.store->add(
            ruleEdit(QStringLiteral("Expand pt"), replacing(QStringLiteral("pt"), QStringLiteral("patient")), 0));
        // The position is set through update, after the edit was added, so that the store really
        // holds 5 before the new edit arrives.
        expand.position = 5;
        f.sealed.store->update(expand);
        SmartEditReceipt receipt;
        receipt.sourceText = QStringLiteral("The pt is well.");
        receipt.appliedText = QStringLiteral("The patient is well.");
        // Uses the store's own copy, read after the update, so the chain carries position 5 as
        // well.
        receipt.chain = {f.sealed.store->items().first()};
        f.session.setSmartEditReceipt(f.versionId, receipt);

        f.capture->begin(QStringLiteral("patient"), f.versionId, f.body());
        SmartEditSaveSheetModel sheet(f.capture->pending()->suggestion);
        sheet.applyDraftDefaults();
        // The option preselected for a single word asks for replacement text, so the test has to
        // fill it in before it takes the submission.
        QVERIFY(sheet.selectedOption()->needsReplacementText);
        sheet.replacementText = QStringLiteral("person");
        const auto submission = sheet.submission(QDateTime::currentDateTimeUtc());
        f.capture->save(submission.edit, submission.applyNow);
        QVERIFY(QTest::qWaitFor([&] { return !f.capture->isSaving() && !f.sealed.store->isSaving(); }, 60000));

        // The new edit lands one past the stored 5, and the receipt's copy must carry that 6 too,
        // not the position it had in the submission.
        QCOMPARE(f.sealed.store->items().last().position, 6);
        QCOMPARE(f.receipt()->chain.last().position, 6);
        QCOMPARE(f.body(), QStringLiteral("The person is well."));
    }

    // Saving and applying are separate outcomes: the edit is stored, but a run that leaves the
    // text as it was adds no history item, doesn't raise the applied count and leaves the receipt
    // equal to the one set here.
    void aChainThatGivesTheSameTextChangesNothing() {
        const QString note = QStringLiteral("The patient is well.\nPlan: rest");
        Fixture f(note);
        QVERIFY(f.open());
        SmartEditReceipt receipt;
        receipt.sourceText = note;
        receipt.appliedText = note;
        f.session.setSmartEditReceipt(f.versionId, receipt);
        // A rewrite of a line into itself: it matches, but the chain's text stays the same.
        f.capture->begin(QStringLiteral("Plan: rest"), f.versionId, note);
        SmartEditSaveSheetModel sheet(f.capture->pending()->suggestion);
        sheet.applyDraftDefaults();
        sheet.selectOption(1); // "Rewrite this text"
        sheet.replacementText = QStringLiteral("Plan: rest");
        const auto submission = sheet.submission(QDateTime::currentDateTimeUtc());
        f.capture->save(submission.edit, submission.applyNow);
        QVERIFY(QTest::qWaitFor([&] { return !f.capture->isSaving() && !f.sealed.store->isSaving(); }, 60000));

        QCOMPARE(f.body(), note);
        QCOMPARE(f.receipt(), std::optional(receipt));
        QCOMPARE(f.sealed.store->items().size(), 1);
        QCOMPARE(f.sealed.store->items().first().stats.appliedCount, 0);
        QCOMPARE(f.history.items.size(), 0);
        QVERIFY(!messages(f.session).last().startsWith(QStringLiteral("SmartEdit applied")));
    }

    // The body no longer contains the receipt's applied text, so running the old chain from its
    // source would throw away the handwritten text. The new rule therefore runs on the body alone,
    // which becomes the new source text. The directive names carry over from the old receipt,
    // while the edit "Old" drops out of the chain.
    void anEditedNoteGetsTheRuleAloneAndKeepsTheDirectiveNames() {
        Fixture f(QStringLiteral("Rewritten by hand.\nBP: not recorded"));
        QVERIFY(f.open());
        SmartEditReceipt receipt;
        receipt.sourceText = QStringLiteral("model text");
        receipt.appliedText = QStringLiteral("model text");
        receipt.chain = {ruleEdit(QStringLiteral("Old"), replacing(QStringLiteral("model"), QStringLiteral("m")), 0)};
        receipt.directiveNames = {QStringLiteral("Be brief")};
        f.session.setSmartEditReceipt(f.versionId, receipt);

        QVERIFY(f.captureAndSave(QStringLiteral("BP: not recorded"), 0));
        QCOMPARE(f.body(), QStringLiteral("Rewritten by hand.\n"));
        QCOMPARE(f.receipt()->chain.size(), 1); // only the new edit stays undoable
        QCOMPARE(f.receipt()->sourceText, QStringLiteral("Rewritten by hand.\nBP: not recorded"));
        QCOMPARE(f.receipt()->directiveNames, receipt.directiveNames);
    }

    // Each row blocks the run for a different reason: a directive has no rule to run on the text,
    // the box is not ticked, or the version has disappeared. The expected message also pins the
    // tier word shown in brackets.
    void savesWithoutApplyingWhenApplyNowCannotRun_data() {
        QTest::addColumn<SmartEditTier>("tier");
        QTest::addColumn<bool>("applyNow");
        QTest::addColumn<bool>("removeVersion");
        QTest::addColumn<QString>("savedLine");

        QTest::newRow("ask the model") << SmartEditTier::directive << true << false
                                       << QStringLiteral("SmartEdit saved: Remove “BP: not recorded” [directive]");
        QTest::newRow("not ticked") << SmartEditTier::deterministic << false << false
                                    << QStringLiteral("SmartEdit saved: Remove “BP: not recorded” [deterministic]");
        QTest::newRow("version gone") << SmartEditTier::both << true << true
                                      << QStringLiteral("SmartEdit saved: Remove “BP: not recorded” [both]");
    }
    void savesWithoutApplyingWhenApplyNowCannotRun() {
        QFETCH(SmartEditTier, tier);
        QFETCH(bool, applyNow);
        QFETCH(bool, removeVersion);
        QFETCH(QString, savedLine);

        const QString note = QStringLiteral("Seen today.\nBP: not recorded");
        Fixture f(note);
        QVERIFY(f.open());
        f.capture->begin(QStringLiteral("BP: not recorded"), f.versionId, note);
        SmartEditSaveSheetModel sheet(f.capture->pending()->suggestion);
        sheet.applyDraftDefaults();
        sheet.tier = tier;
        sheet.applyNow = applyNow;
        // The version goes away after begin and before save, so the capture is open on a version
        // that the session no longer has. The edit must still be stored.
        if (removeVersion)
            f.session.setVersions({});
        const auto submission = sheet.submission(QDateTime::currentDateTimeUtc());
        f.capture->save(submission.edit, submission.applyNow);
        QVERIFY(QTest::qWaitFor([&] { return !f.capture->isSaving() && !f.sealed.store->isSaving(); }, 60000));

        QCOMPARE(f.sealed.store->items().size(), 1);
        QCOMPARE(messages(f.session).last(), savedLine);
        QVERIFY(!f.receipt());
        // Without the version there is no body left to compare, so that row skips this check.
        if (!removeVersion)
            QCOMPARE(f.body(), note);
        QVERIFY(!f.capture->pending());
    }

    void anUnopenableStoreSavesNothingAndKeepsTheCaptureOpen() {
        Fixture f(QStringLiteral("Seen today.\nBP: not recorded"));
        // Written before open(), so the store meets unreadable content when it loads.
        test::writeBytes(f.sealed.key.path(HistoryCrypto::smartEditsFileName), QByteArray("not a sealed file"));
        QVERIFY(f.open());
        QVERIFY(f.sealed.store->loadFailure());
        QSignalSpy failures(f.capture.get(), &SmartEditCapture::saveFailed);

        // True here means only that the attempt ended; the checks below establish that it failed.
        QVERIFY(f.captureAndSave(QStringLiteral("BP: not recorded"), 0));
        QCOMPARE(failures.count(), 1);
        // The reason passed on to the sheet is the store's own opening failure, word for word.
        QCOMPARE(failures.first().first().toString(), *f.sealed.store->document().openingFailure());
        QVERIFY(f.capture->pending()); // the sheet stays, with the reason
        QVERIFY(f.sealed.store->items().isEmpty());
        QCOMPARE(f.body(), QStringLiteral("Seen today.\nBP: not recorded"));
        for (const QString& line : messages(f.session))
            QVERIFY2(!line.startsWith(QStringLiteral("SmartEdit saved")), qPrintable(line));
        // The unreadable file must keep its exact bytes, so a failed save may not replace it with
        // a new, empty store.
        QCOMPARE(test::readBytes(f.sealed.key.path(HistoryCrypto::smartEditsFileName)),
                 QByteArray("not a sealed file"));
    }

    void aFailedWriteCanBeRetriedWithoutADuplicate() {
        Fixture f(QStringLiteral("Seen today.\nBP: not recorded"));
        QVERIFY(f.open());
        // Where the file should go stands a folder: the write fails, and succeeds once it is gone.
        const QString file = f.sealed.key.path(HistoryCrypto::smartEditsFileName);
        // Made after open(), so loading is unaffected and only the later write runs into the
        // folder.
        QVERIFY(QDir().mkpath(file + QStringLiteral("/blocker")));
        QSignalSpy failures(f.capture.get(), &SmartEditCapture::saveFailed);
        f.capture->begin(QStringLiteral("BP: not recorded"), f.versionId, f.body());
        SmartEditSaveSheetModel sheet(f.capture->pending()->suggestion);
        sheet.applyDraftDefaults();
        const auto submission = sheet.submission(QDateTime::currentDateTimeUtc());
        f.capture->save(submission.edit, submission.applyNow);
        QVERIFY(QTest::qWaitFor([&] { return failures.count() == 1 && !f.sealed.store->isSaving(); }, 60000));
        // The edit must not linger in the store after the failed write; otherwise the retry would
        // leave two items.
        QVERIFY(f.sealed.store->items().isEmpty());
        QCOMPARE(f.body(), QStringLiteral("Seen today.\nBP: not recorded"));

        QVERIFY(QDir(file).removeRecursively());
        // Sends the same submission again without a new begin, which works because the failure
        // left the capture pending. An empty pending() is then the sign of success.
        f.capture->save(submission.edit, submission.applyNow);
        QVERIFY(QTest::qWaitFor([&] { return !f.capture->pending() && !f.sealed.store->isSaving(); }, 60000));
        QCOMPARE(f.sealed.store->items().size(), 1);
        QCOMPARE(f.body(), QStringLiteral("Seen today.\n"));
        QVERIFY(QFileInfo(file).isFile());
    }

    // The first row shows that the model's own line is removed. In the other two the clinician
    // typed the line, and accepting the sheet's defaults must leave it alone. The last row selects
    // "Findings" without its "## " marker, so the selection is only part of the line.
    void savingWhatTheSheetProposesKeepsTheCliniciansOwnLine_data() {
        QTest::addColumn<QString>("typed"); // what the clinician put in place of the model's line; empty: nothing
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("after");

        QTest::newRow("the model's line goes")
            << QString() << QStringLiteral("BP: not recorded") << QStringLiteral("Seen today.\nPlan: rest");
        QTest::newRow("a line the clinician rewrote stays")
            << QStringLiteral("BP: 120/80 sitting") << QStringLiteral("BP: 120/80 sitting")
            << QStringLiteral("Seen today.\nBP: 120/80 sitting\nPlan: rest");
        QTest::newRow("a heading the clinician typed stays")
            << QStringLiteral("## Findings") << QStringLiteral("Findings")
            << QStringLiteral("Seen today.\n## Findings\nPlan: rest");
    }
    void savingWhatTheSheetProposesKeepsTheCliniciansOwnLine() {
        QFETCH(QString, typed);
        QFETCH(QString, selection);
        QFETCH(QString, after);

        Fixture f(QStringLiteral("Seen today.\nBP: not recorded\nPlan: rest"));
        QVERIFY(f.open());
        if (!typed.isEmpty()) {
            QList<TranscriptVersion> versions = f.session.versions();
            // This changes a local copy of the list; the note only changes once setVersions hands
            // it back.
            versions.first().body.replace(QStringLiteral("BP: not recorded"), typed);
            f.session.setVersions(versions); // as the note editor writes a keystroke
        }
        f.capture->begin(selection, f.versionId, f.body());
        SmartEditSaveSheetModel sheet(f.capture->pending()->suggestion);
        sheet.applyDraftDefaults();
        // Return presses "Save SmartEdit" while it is enabled.
        if (sheet.canSave()) {
            const SmartEditSaveSheetModel::Submission submission = sheet.submission(QDateTime::currentDateTimeUtc());
            f.capture->save(submission.edit, submission.applyNow);
            QVERIFY(QTest::qWaitFor([&] { return !f.capture->isSaving() && !f.sealed.store->isSaving(); }, 60000));
        }
        QCOMPARE(f.body(), after);
    }

    void cancelAndBlankCapturesLeaveEverything() {
        const QString note = QStringLiteral("Seen today.\nBP: not recorded");
        Fixture f(note);
        QVERIFY(f.open());
        // A selection of nothing but white space opens no capture, so there is no sheet to cancel.
        f.capture->begin(QStringLiteral(" \n "), f.versionId, note);
        QVERIFY(!f.capture->pending());
        f.capture->begin(QStringLiteral("BP: not recorded"), f.versionId, note);
        // The id is copied out now because the next begin replaces the pending capture, without a
        // cancel in between.
        const QUuid first = f.capture->pending()->id;
        f.capture->begin(QStringLiteral("Seen today."), f.versionId, note);
        QVERIFY(f.capture->pending()->id != first); // a new capture opens a fresh sheet
        QCOMPARE(f.capture->pending()->suggestion.selection, QStringLiteral("Seen today."));
        f.capture->cancel();
        QVERIFY(!f.capture->pending());
        QVERIFY(f.sealed.store->items().isEmpty());
        QCOMPARE(f.body(), note);
        QVERIFY(!f.receipt());
    }
};

// Supplies a main() with a core application and no GUI, which gives the waits above an event loop.
// The moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSmartEditCapture)
#include "TestSmartEditCapture.moc"
