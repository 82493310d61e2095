// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Async.h"
#include "core/Settings.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "support/PrintedLines.h"
#include "support/TestEnvironment.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using Workflow = SessionStore::Workflow;

namespace {

/// Keeps items in memory the way the history store does: upsert keeps the first creation date.
class MemoryHistory : public HistorySnapshotTarget {
public:
    // The clock is held by reference and must outlive the history. Moving it with advanceMs()
    // moves the dates of later writes.
    explicit MemoryHistory(const ManualClock& clock) : m_clock(clock) {}

    // Stores a copy under the item's id and returns that copy with its dates filled in. A known id
    // replaces its item, so the list grows only for a new id. The result goes to the front, which
    // is why the tests read the latest write from items.first() and the oldest from items.last().
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        DictationHistoryItem stored = item;
        stored.updatedAt = m_clock.now();
        const auto existing = std::find_if(items.begin(), items.end(),
                                           [&](const DictationHistoryItem& held) { return held.id == item.id; });
        if (existing != items.end()) {
            // The date has to be read before the erase, which invalidates the iterator.
            stored.createdAt = existing->createdAt;
            items.erase(existing);
        } else {
            // The date the caller put in the item is overwritten on a first write, so a
            // savedItem() made at the real time gets the manual clock's time here.
            stored.createdAt = m_clock.now();
        }
        items.prepend(stored);
        return stored;
    }

    QList<DictationHistoryItem> items;

private:
    const ManualClock& m_clock;
};

/// A history that writes later, as the sealed one does: each write is finished by the test, written or failed.
class WritingHistory final : public MemoryHistory {
public:
    using MemoryHistory::MemoryHistory;

    // The item is in memory at once, but the history counts as unwritten until finishWrite(true).
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        written = false;
        return MemoryHistory::upsert(item);
    }
    // One flag covers the whole history, not single items: a new upsert makes everything count as
    // unwritten again.
    bool isWritten() const override { return written; }
    // Runs the callback on each successful report, not just the next one, because the connection
    // stays in place. A failed report is skipped and leaves the callback waiting for a later
    // success. The connection ends when `context` is destroyed, so a session that is gone is not
    // called.
    void onWritten(QObject* context, std::function<void()> callback) override {
        QObject::connect(&reports, &QObject::objectNameChanged, context, [this, callback = std::move(callback)] {
            if (written)
                callback();
        });
    }
    /// Ends the write of everything handed over: on disk, or failed (a full disk, no key).
    void finishWrite(bool onDisk) {
        // The flag must be set before the name changes: the callbacks run inside setObjectName()
        // and read it.
        written = onDisk;
        // Qt emits objectNameChanged only when the name really differs, so each report adds a dot:
        // "", ".", "..".
        reports.setObjectName(reports.objectName() + u'.'); // a report, written or not
    }

    // Starts true because an empty history has nothing left to write.
    bool written = true;

private:
    // Lends its name-change signal to this class, which is not a QObject itself.
    QObject reports;
};

// Makes a new id on every call, so two versions with the same title are still different versions.
// The body repeats the title, "Body of Enhanced" for example, which lets a test recognise it. The
// date comes from the real clock, not the manual one.
TranscriptVersion version(const QString& title) {
    return {
        QUuid::createUuid(), title, QStringLiteral("Body of ") + title, std::nullopt, QDateTime::currentDateTimeUtc(),
        std::nullopt};
}

// Builds a record as if it came from an earlier session, without metrics and not yet in any
// history. The ids differ from call to call, so two results can be compared by text, title or
// patient, but not as a whole.
DictationHistoryItem savedItem(const QString& transcript) {
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Saved knee review");
    item.transcriptText = transcript;
    item.versions = {version(QStringLiteral("Enhanced"))};
    item.createdAt = item.updatedAt = QDateTime::currentDateTimeUtc();
    item.patient = PatientIdentity{QStringLiteral("Rosa Ostrova"), QStringLiteral("1/3/1975"), {}, {}};
    return item;
}

// fillWithPatientWork() starts a task for each workflow listed here and the cancel test checks the
// same list. A workflow left out would be neither started nor checked.
const QList<Workflow> allWorkflows{Workflow::enhance,    Workflow::modelPrep,  Workflow::llmPrep, Workflow::intent,
                                   Workflow::medication, Workflow::generation, Workflow::command, Workflow::recipient};

} // namespace

// Checks how a SessionStore moves from one patient to the next: saving its note to a history,
// being reset, and taking in a saved item. The rules tested are that a note keeps one history item
// until the session is reset or restored, that unsaved text is saved before a restore replaces it,
// and that no work or measurement of one patient ends up with another. MemoryHistory stands behind
// most of the saving tests; WritingHistory is for the one where handing over and writing are
// separate steps.
class TestSessionLifecycle : public QObject {
    Q_OBJECT

private:
    // Must be declared before m_settings, whose file path is built from it during initialisation.
    QTemporaryDir m_folder;
    Settings m_settings{m_folder.filePath(QStringLiteral("settings.ini"))};
    // Shared by all tests and moved forward by some of them, so expected dates are compared with
    // m_clock.now() or with each other, not with 9:30.
    ManualClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC)};
    std::optional<test::PrintedLines> m_printed;
    // Kept as members so that a test can look up the searches that fillWithPatientWork() started
    // under these ids.
    const QList<QUuid> evidenceIntents{QUuid::createUuid(), QUuid::createUuid()};

    /// A session with some patient work in every field that reset or restore clears.
    void fillWithPatientWork(SessionStore& session) {
        session.setTranscriptText(QStringLiteral("Knee pain for two weeks"));
        session.setTranscriptCursor(5);
        session.setPartialSegment(QStringLiteral("and swelling"));
        session.setVersions({version(QStringLiteral("Enhanced"))});
        // The id is random, so it has to be read back from the session after the versions are set.
        session.setSelectedVersionId(session.versions().first().id);
        session.setCommandText(QStringLiteral("shorten"));
        session.setIsRunningCommand(true);
        Snippet referral;
        referral.id = QUuid::createUuid();
        referral.body = QStringLiteral("Referral letter text");
        session.setContextCart({referral});
        session.setDetectedPIISpans({DetectedSpan{SpanCategory::personName, QStringLiteral("Anna"), std::nullopt}});
        session.setDetectedIntents({DetectedIntent{QUuid::createUuid(), QStringLiteral("referral"),
                                                   IntentStatus::willDo, QStringLiteral("refer"), std::nullopt}});
        session.setDismissedIntentIds({QUuid::createUuid()});
        session.setGeneratingIntentId(QUuid::createUuid());
        // Two searches run at once, so that cancelling just one of them would be noticed.
        for (const QUuid& intentId : evidenceIntents) {
            session.setEvidenceSearch(intentId, EvidenceSearchState::searching());
            session.setEvidenceTask(intentId, Task::start());
        }
        session.setMedicationCheck(QUuid::createUuid(), MedicationCheckState{});
        session.setSmartEditReceipt(QUuid::createUuid(), SmartEditReceipt{});
        session.setRecipient(CorrespondenceRecipient{QUuid::createUuid(),
                                                     QStringLiteral("Dr Lee"),
                                                     CorrespondenceRecipient::Role::gp,
                                                     std::nullopt,
                                                     {},
                                                     CorrespondenceRecipient::Source::dictation});
        session.setRecipientStatus(RecipientStatus::confirmed);
        session.setPatient(PatientIdentity{QStringLiteral("Anna Quellan"), QStringLiteral("12/03/1975"), {}, {}});
        session.setCcList({QStringLiteral("Dr Park")});
        session.setActiveHistoryId(QUuid::createUuid());
        // Belongs to this recording and must disappear with it, unlike the model load time set
        // below, which survives both reset and restore.
        session.setRealtimeFactor(0.9);
        session.setEnhanceError(QStringLiteral("failed"));
        session.setModelLoadSeconds(2.0);
        for (Workflow workflow : allWorkflows)
            session.setTask(workflow, Task::start());
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test row, so lines printed in one row cannot
    // satisfy or fail a check in another.
    void init() { m_printed.emplace(); }

    void cleanup() { m_printed.reset(); }

    void snapshotOfABlankSessionStoresNothing() {
        SessionStore session(m_settings, m_clock);
        MemoryHistory history(m_clock);
        session.setHistoryTarget(&history);
        const QUuid active = QUuid::createUuid();
        // Set beforehand to show that a refused snapshot leaves the active id alone instead of
        // clearing or replacing it.
        session.setActiveHistoryId(active);
        // Spaces, line breaks and tabs alone do not count as a transcript, and with no versions
        // either there is nothing to store.
        session.setTranscriptText(QStringLiteral("  \n\t "));
        QVERIFY(!session.persistToHistory());
        QVERIFY(history.items.isEmpty());
        QCOMPARE(session.activeHistoryId(), active);
    }

    // The first snapshot makes its item the active one, and later snapshots write to that same
    // item. A reset forgets the id, so the next snapshot adds an item; a restore takes up the
    // restored item's id, so further snapshots go back into it.
    void snapshotsReplaceTheirItemUntilReset() {
        SessionStore session(m_settings, m_clock);
        MemoryHistory history(m_clock);
        session.setHistoryTarget(&history);
        session.setTranscriptText(QStringLiteral("First patient"));
        const std::optional<DictationHistoryItem> first = session.persistToHistory();
        QVERIFY(first);
        QCOMPARE(session.activeHistoryId(), first->id);

        // Moves time on so that a creation date wrongly renewed by the second snapshot would
        // differ from the first.
        m_clock.advanceMs(60000);
        session.setTranscriptText(QStringLiteral("First patient, more"));
        const std::optional<DictationHistoryItem> second = session.persistToHistory();
        QCOMPARE(history.items.size(), 1);
        QCOMPARE(second->id, first->id);
        QCOMPARE(second->createdAt, first->createdAt);
        QCOMPARE(history.items.first().transcriptText, QStringLiteral("First patient, more"));

        session.resetSession();
        QVERIFY(!session.activeHistoryId());
        session.setTranscriptText(QStringLiteral("Second patient"));
        const std::optional<DictationHistoryItem> third = session.persistToHistory();
        QCOMPARE(history.items.size(), 2);
        QVERIFY(third->id != first->id);

        // New writes go to the front, so the last item is the first patient's.
        QVERIFY(session.restoreHistoryItem(history.items.last()));
        session.setTranscriptText(QStringLiteral("First patient, amended"));
        session.persistToHistory();
        // Still two: the amended text replaced the first patient's item and moved it to the front.
        QCOMPARE(history.items.size(), 2);
        QCOMPARE(history.items.first().id, first->id);
        QCOMPARE(history.items.first().transcriptText, QStringLiteral("First patient, amended"));
    }

    void onlyANoteChangedSinceItWasSettledIsUnsaved() {
        SessionStore session(m_settings, m_clock);
        MemoryHistory history(m_clock);
        session.setHistoryTarget(&history);
        QVERIFY(!session.hasUnsavedNote());
        // Returns false when there is nothing to save, which is not the same as a failed save.
        QVERIFY(!session.saveUnsavedNote());
        session.setTranscriptText(QStringLiteral(" \n "));
        QVERIFY2(!session.hasUnsavedNote(), "blank text is no note");

        session.setTranscriptText(QStringLiteral("Typed, never recorded"));
        QVERIFY(session.hasUnsavedNote());
        QVERIFY(session.saveUnsavedNote());
        QCOMPARE(history.items.size(), 1);
        QVERIFY(!session.hasUnsavedNote());
        // With the clock a minute on, a needless second write would push updatedAt past createdAt.
        // The equality below shows that none happened.
        m_clock.advanceMs(60000);
        QVERIFY2(!session.saveUnsavedNote(), "an unchanged note is not saved again");
        QCOMPARE(history.items.first().updatedAt, history.items.first().createdAt);

        // An edited version counts as much as the transcript.
        session.setVersions({version(QStringLiteral("Enhanced"))});
        QVERIFY(session.hasUnsavedNote());
        session.persistToHistory();
        // Only the body changes while id, title and number of versions stay the same, so the
        // session has to compare contents to notice it.
        QList<TranscriptVersion> edited = session.versions();
        edited.first().body += QStringLiteral(" Amended.");
        session.setVersions(edited);
        QVERIFY(session.hasUnsavedNote());
        session.saveUnsavedNote();
        QCOMPARE(history.items.first().versions, edited);

        // A restored item is settled until it is edited; a cleared session holds nothing to save.
        QVERIFY(session.restoreHistoryItem(savedItem(QStringLiteral("Knee review"))));
        QVERIFY(!session.hasUnsavedNote());
        session.setTranscriptText(QStringLiteral("Knee review, amended"));
        QVERIFY(session.hasUnsavedNote());
        // A reset drops the unsaved amendment without saving it, and the history still holds its
        // one item afterwards. Saving first is up to the caller.
        session.resetSession();
        QVERIFY(!session.hasUnsavedNote());
        QCOMPARE(history.items.size(), 1);
    }

    // Handed to the history is not saved: only the history's report that it wrote the note makes it so, so a full
    // disk or a missing key never lets the window call a note safe that a crash or a quit would lose.
    void aNoteIsSavedOnlyOnceTheHistoryWroteIt() {
        SessionStore session(m_settings, m_clock);
        WritingHistory history(m_clock);
        session.setHistoryTarget(&history);
        QSignalSpy written(&session, &SessionStore::noteWritten);
        session.setTranscriptText(QStringLiteral("Typed on a full disk"));
        // True means the note was handed over, not that it is on disk. The two checks that follow
        // keep those states apart.
        QVERIFY(session.saveUnsavedNote());
        QVERIFY(session.hasUnsavedNote());
        QVERIFY(!session.hasWrittenNote());
        history.finishWrite(false);
        QVERIFY2(session.hasUnsavedNote(), "a failed write left the note counted as saved");
        QCOMPARE(written.count(), 0);

        // No second save is needed: the callback registered at the first one is still connected
        // and fires on this later success.
        history.finishWrite(true); // a Retry, once the disk has room
        QVERIFY(!session.hasUnsavedNote());
        QVERIFY(session.hasWrittenNote());
        QCOMPARE(written.count(), 1);

        // Changes since: unsaved until their own write, which a failure leaves unwritten.
        session.setTranscriptText(QStringLiteral("Typed on a full disk, amended"));
        session.persistToHistory();
        // The two answers now differ. The amendment is unsaved, but an earlier state of the same
        // note did reach the disk, so hasWrittenNote() stays true.
        history.finishWrite(false);
        QVERIFY(session.hasUnsavedNote());
        QVERIFY(session.hasWrittenNote());

        // Cleared before the write came back: the write settles nothing of the next note.
        session.resetSession();
        history.finishWrite(true);
        QVERIFY(!session.hasWrittenNote());
        session.setTranscriptText(QStringLiteral("Next patient"));
        QVERIFY(session.hasUnsavedNote());

        // A record the history holds in memory only is no safer in the window than it was there.
        session.resetSession();
        // Goes straight to the history, bypassing the session, and leaves it unwritten. The
        // restored note therefore counts as unsaved although nobody edited it.
        const DictationHistoryItem unwritten = history.upsert(savedItem(QStringLiteral("Held in memory")));
        QVERIFY(session.restoreHistoryItem(unwritten));
        QVERIFY(session.hasUnsavedNote());
        // The session must have asked for this report when it restored the item, since it never
        // saved the item itself.
        history.finishWrite(true);
        QVERIFY(!session.hasUnsavedNote());
    }

    // A restore first saves what is on screen if it is unsaved, then loads the requested item.
    // Loading first would lose the typed text.
    void restoreSavesTheNoteOnScreenFirst() {
        SessionStore session(m_settings, m_clock);
        MemoryHistory history(m_clock);
        session.setHistoryTarget(&history);
        // Keeps the stored copy as it is now. It goes stale once the record is amended below.
        const DictationHistoryItem other = history.upsert(savedItem(QStringLiteral("Other patient")));
        session.setTranscriptText(QStringLiteral("Typed, never saved"));
        QVERIFY(session.restoreHistoryItem(other));
        QCOMPARE(session.transcriptText(), QStringLiteral("Other patient"));
        QCOMPARE(history.items.size(), 2);
        QCOMPARE(history.items.first().transcriptText, QStringLiteral("Typed, never saved"));

        // Edits to the restored record go into it; restoring its older copy then shows the edits, not the copy.
        session.setTranscriptText(QStringLiteral("Other patient, amended"));
        // The saved edits go into the very record being restored. The session then has to show the
        // history's current item with that id, since `other` still has the text from before the
        // edit.
        QVERIFY(session.restoreHistoryItem(other));
        QCOMPARE(session.transcriptText(), QStringLiteral("Other patient, amended"));
        QCOMPARE(history.items.size(), 2);
        QCOMPARE(history.items.first().id, other.id);
        QCOMPARE(history.items.first().transcriptText, QStringLiteral("Other patient, amended"));
        QVERIFY(!session.hasUnsavedNote());
    }

    // An empty key column stands for no key. "Anna Quellan" with "12/03/1975" gives
    // "quellan|12031975", while "12/3/75" has only five digits and gives none, though the patient
    // is kept. Without a name the patient is left out even when the date is complete.
    void snapshotCarriesPatientOnlyWithAName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dob");
        QTest::addColumn<bool>("hasPatient");
        QTest::addColumn<QString>("key");
        QTest::newRow("named with a date") << "Anna Quellan"
                                           << "12/03/1975" << true << "quellan|12031975";
        QTest::newRow("named, date too short") << "Anna Quellan"
                                               << "12/3/75" << true << "";
        QTest::newRow("empty name") << ""
                                    << "12/03/1975" << false << "";
        QTest::newRow("blank name") << " \n "
                                    << "12/03/1975" << false << "";
    }

    void snapshotCarriesPatientOnlyWithAName() {
        QFETCH(QString, name);
        QFETCH(QString, dob);
        QFETCH(bool, hasPatient);
        QFETCH(QString, key);
        SessionStore session(m_settings, m_clock);
        session.setTranscriptText(QStringLiteral("Review"));
        session.setPatient(PatientIdentity{name, dob, {}, {}});
        // Builds the item without storing it, so this test needs no history.
        const std::optional<DictationHistoryItem> item = session.makeHistoryItem();
        QVERIFY(item);
        QCOMPARE(item->patient.has_value(), hasPatient);
        // value_or() lets the table write "no key" as an empty string.
        QCOMPARE(item->patientKey.value_or(QString()), key);
        // Metrics are attached even though nothing was measured in this session.
        QVERIFY(item->metrics);
        QCOMPARE(item->createdAt, m_clock.now());
    }

    // The title is the trimmed first line, cut to 60 characters. The ellipsis appears from 60
    // characters on, even if nothing was cut: exactly 60 gets one and 59 does not.
    void historyTitles_data() {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("title");
        const QString sixty(60, QLatin1Char('a'));
        QTest::newRow("70 characters") << QString(70, QLatin1Char('a')) << sixty + QStringLiteral("…");
        QTest::newRow("exactly 60") << sixty << sixty + QStringLiteral("…");
        QTest::newRow("59") << QString(59, QLatin1Char('a')) << QString(59, QLatin1Char('a'));
        // The leading spaces go, and the 80 letters on the second line do not count towards the
        // length, so no ellipsis is added.
        QTest::newRow("short first line")
            << QStringLiteral("  Knee\n") + QString(80, QLatin1Char('b')) << QStringLiteral("Knee");
        QTest::newRow("line separator ends the line") << QStringLiteral("Knee\u2028pain") << QStringLiteral("Knee");
        QTest::newRow("next line ends the line") << QStringLiteral("Knee\u0085pain") << QStringLiteral("Knee");
        // A flag is two code points and four UTF-16 units, so 59 flags make 236 units. Counted by
        // QString::size() they would be cut; counted as visible characters they stay below 60.
        const QString flags = QString(QStringLiteral("🇦🇺")).repeated(59);
        QTest::newRow("flags count as one character each") << flags << flags;
    }

    void historyTitles() {
        QFETCH(QString, transcript);
        QFETCH(QString, title);
        SessionStore session(m_settings, m_clock);
        session.setTranscriptText(transcript);
        QCOMPARE(session.makeHistoryTitle(), title);
    }

    // Versions alone are enough to be stored. With no transcript to take a title from, the title
    // is "Untitled" with a date.
    void versionsOnlySessionIsUntitled() {
        SessionStore session(m_settings, m_clock);
        MemoryHistory history(m_clock);
        session.setHistoryTarget(&history);
        session.setVersions({version(QStringLiteral("Enhanced"))});
        const std::optional<DictationHistoryItem> stored = session.persistToHistory();
        QVERIFY(stored);
        QVERIFY(stored->title.startsWith(QStringLiteral("Untitled · ")));
        // The manual clock starts in March 2026 and the tests move it by minutes only, so the year
        // holds in any test order.
        QVERIFY(stored->title.contains(QStringLiteral("2026")));
    }

    void resetAndRestoreCancelPatientWork_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("reset") << false;
        QTest::newRow("restore") << true;
    }

    // Fills a session, ends it by reset or by restore, and checks first what both have in common
    // and then where they differ. A field added to the session for one patient's work belongs both
    // in fillWithPatientWork() and in the common checks here.
    void resetAndRestoreCancelPatientWork() {
        QFETCH(bool, restore);
        SessionStore session(m_settings, m_clock);
        fillWithPatientWork(session);
        // The session empties its own task slots, so the handles are copied beforehand. Copies
        // share the cancelled state, which lets the test see later whether the work itself was
        // told to stop.
        QHash<Workflow, Task> tasks;
        for (Workflow workflow : allWorkflows)
            tasks.insert(workflow, session.task(workflow));
        QList<Task> searches;
        for (const QUuid& intentId : evidenceIntents)
            searches.append(session.evidenceTask(intentId));
        // Counts the calls, because the import has to be stopped exactly once, and its cancel
        // function dropped afterwards.
        int pdfStops = 0;
        session.setPdfImportCancel([&pdfStops] { ++pdfStops; });
        session.setPdfImportStatus(QStringLiteral("Extracting text from a.pdf…"));

        // No history is set here, so the patient work on screen has nowhere to be saved. The
        // restore goes ahead regardless.
        if (restore)
            QVERIFY(session.restoreHistoryItem(savedItem(QStringLiteral("Saved 😀"))));
        else
            session.resetSession();

        for (Workflow workflow : allWorkflows) {
            // Both preparation workflows keep running and stay in their slots, so a change of
            // patient does not interrupt the loading of a model. The other six are cancelled and
            // their slots emptied.
            const bool modelPreparation = workflow == Workflow::modelPrep || workflow == Workflow::llmPrep;
            QCOMPARE(tasks.value(workflow).isCancelled(), !modelPreparation);
            QCOMPARE(session.task(workflow).isEmpty(), !modelPreparation);
        }
        for (qsizetype i = 0; i < searches.size(); ++i) {
            QVERIFY(searches.at(i).isCancelled());
            QVERIFY(session.evidenceTask(evidenceIntents.at(i)).isEmpty());
        }
        QCOMPARE(pdfStops, 1);
        QVERIFY(!session.pdfImportCancel());
        QVERIFY(!session.pdfImportStatus());

        QVERIFY(session.contextCart().isEmpty());
        QVERIFY(session.detectedPIISpans().isEmpty());
        QVERIFY(session.detectedIntents().isEmpty());
        QVERIFY(session.dismissedIntentIds().isEmpty());
        QVERIFY(!session.generatingIntentId());
        QVERIFY(session.evidenceSearches().isEmpty());
        QVERIFY(session.medicationCheck().isEmpty());
        QVERIFY(session.smartEditReceipts().isEmpty());
        QVERIFY(!session.recipient());
        QCOMPARE(session.recipientStatus(), RecipientStatus::none);
        QVERIFY(session.ccList().isEmpty());
        QVERIFY(!session.selectedVersionId());
        QVERIFY(session.partialSegment().isEmpty());
        // Describes the loaded model, not the patient, so it outlives both paths.
        QCOMPARE(session.modelLoadSeconds(), std::optional<double>(2.0));

        if (restore) {
            // A second call gives other ids than the restored item has, so only fields with fixed
            // values, such as the patient, are compared with it.
            const DictationHistoryItem item = savedItem(QStringLiteral("Saved 😀"));
            QCOMPARE(session.transcriptText(), QStringLiteral("Saved 😀"));
            // The cursor goes to the end of the text: six units for "Saved " and two for the
            // emoji.
            QCOMPARE(session.transcriptCursor(), 8); // the emoji counts two code units
            QCOMPARE(session.versions().size(), 1);
            QCOMPARE(session.patient(), item.patient);
            // Restoring brings the item's own measurements (it has none), not the previous session's, and keeps
            // the command terminal.
            QVERIFY(!session.realtimeFactor());
            QCOMPARE(session.commandText(), QStringLiteral("shorten"));
            QVERIFY(session.activeHistoryId());
            // The title may appear in the session's own debug events, but the loop below makes
            // sure that it is not printed.
            QCOMPARE(session.debugEvents().last().message, QStringLiteral("Restored history item: Saved knee review"));
            for (const QString& line : m_printed->lines())
                QVERIFY2(!line.contains(QStringLiteral("Saved knee review")), "a title reached standard output");
        } else {
            QVERIFY(session.transcriptText().isEmpty());
            QCOMPARE(session.transcriptCursor(), 0);
            QVERIFY(session.versions().isEmpty());
            QVERIFY(!session.patient());
            QVERIFY(!session.activeHistoryId());
            QVERIFY(!session.realtimeFactor());
            QVERIFY(!session.enhanceError());
            QVERIFY(session.commandText().isEmpty());
            QVERIFY(!session.isRunningCommand());
            // The resting waveform is 48 equal low bars, not an empty list.
            QCOMPARE(session.waveformSamples(), QList<double>(48, 0.08));
            QCOMPARE(session.debugEvents().last().message, QStringLiteral("Session reset"));
            // Unlike the restore message, this one names no patient or title, and it is printed
            // with a prefix.
            QVERIFY(m_printed->lines().contains(QStringLiteral("[Vantrel Debug] Session reset")));
        }
    }

    // Runs on a blank session, where nothing changes in value. The lists are still announced
    // because reset clears them unconditionally, while the transcript is announced only on a real
    // change. Listeners cannot take a list's signal as proof that it had contents.
    void resetNotifiesClearedListsEvenWhenEmpty() {
        SessionStore session(m_settings, m_clock);
        QSignalSpy spy(&session, &SessionStore::fieldChanged);
        session.resetSession();
        QList<SessionStore::Field> fields;
        // The signal's first argument is the field that changed.
        for (const QList<QVariant>& call : spy)
            fields.append(call.at(0).value<SessionStore::Field>());
        for (SessionStore::Field field : {SessionStore::Field::versions, SessionStore::Field::contextCart,
                                          SessionStore::Field::medicationCheck, SessionStore::Field::recordedSegments})
            QVERIFY2(fields.contains(field), "cleared list did not notify");
        QVERIFY(!fields.contains(SessionStore::Field::transcriptText));
    }

    // The refusal has to come before anything is touched: the live text, the running task and the
    // missing history id all stay as they were. The user learns the reason from the pipeline
    // status.
    void restoreIsRefusedWhileRecording() {
        SessionStore session(m_settings, m_clock);
        session.setTranscriptText(QStringLiteral("Live dictation"));
        const Task enhance = Task::start();
        session.setTask(Workflow::enhance, enhance);
        session.setIsRecording(true);
        QVERIFY(!session.restoreHistoryItem(savedItem(QStringLiteral("Other patient"))));
        QCOMPARE(session.transcriptText(), QStringLiteral("Live dictation"));
        QCOMPARE(session.audioPipelineStatus(), QStringLiteral("Stop the recording before opening a saved session"));
        QVERIFY(!enhance.isCancelled());
        QVERIFY(!session.activeHistoryId());
    }

    void workCancelledByRestoreWritesNothing() {
        SessionStore session(m_settings, m_clock);
        const Task enhance = Task::start();
        session.setTask(Workflow::enhance, enhance);
        // Holds the background work back until the restore has cancelled it, which fixes the order
        // of events that would otherwise depend on thread timing.
        QSemaphore release;
        bool delivered = false;
        runInBackground<QString>(
            &session, enhance.token(),
            [&release](const CancelToken&) {
                release.acquire();
                return QStringLiteral("Note for the first patient");
            },
            [&](QString note) {
                // Recorded separately from the appended version, so a result that arrives late is
                // noticed even if the session's versions look right.
                delivered = true;
                session.appendVersion(TranscriptVersion{QUuid::createUuid(), QStringLiteral("Enhanced"), note,
                                                        std::nullopt, m_clock.now(), std::nullopt});
            });

        QVERIFY(session.restoreHistoryItem(savedItem(QStringLiteral("Second patient"))));
        // The work now finishes with a result although it was cancelled, which is the case under
        // test: the result must be dropped on its way back to the session.
        release.release();
        QThreadPool::globalInstance()->waitForDone();
        // Results come back through the event loop. Without this call the callback could not have
        // run yet and the check below would prove nothing.
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
        QCOMPARE(session.versions().size(), 1); // the restored item's own version only
        QCOMPARE(session.versions().first().title, QStringLiteral("Enhanced"));
        // Both versions are titled "Enhanced", so the body has to tell the restored one from the
        // cancelled note.
        QVERIFY(session.versions().first().body.startsWith(QStringLiteral("Body of")));
    }

    void resetMetricsKeepsLoadMeasurements_data() {
        QTest::addColumn<bool>("diarization");
        QTest::addColumn<QString>("status");
        QTest::newRow("off") << false << "Disabled";
        QTest::newRow("on") << true << "Idle (enabled)";
    }

    // resetMetrics() keeps what was measured while loading models and whether the speech provider
    // is ready, and clears what belongs to one session. The diarization status is worked out anew
    // from the setting: "Disabled" when off, "Idle (enabled)" when on.
    void resetMetricsKeepsLoadMeasurements() {
        QFETCH(bool, diarization);
        QFETCH(QString, status);
        SessionStore session(m_settings, m_clock);
        session.setDiarizationEnabled(diarization);
        session.setModelLoadSeconds(1.5);
        session.setSpeechProviderReady(true);
        session.setDiarizationModelLoadSeconds(0.5);
        session.setDiarizationDurationSeconds(3.0);
        session.setPeakResidentBytes(1 << 20);
        session.setEnhanceEstimateText(QStringLiteral("about 20 s"));
        session.setPrivacyMetrics(PrivacyMetrics{});
        session.resetMetrics();
        QCOMPARE(session.diarizationStatus(), status);
        QCOMPARE(session.modelLoadSeconds(), std::optional<double>(1.5));
        QCOMPARE(session.speechProviderReady(), std::optional<bool>(true));
        QCOMPARE(session.diarizationModelLoadSeconds(), std::optional<double>(0.5));
        QVERIFY(!session.diarizationDurationSeconds());
        QVERIFY(!session.peakResidentBytes());
        QVERIFY(!session.enhanceEstimateText());
        QVERIFY(!session.privacyMetrics());
    }

    // A restored item's metrics describe the session and machine that made it. Editing and saving
    // it again must write them back unchanged, and the session after it must go back to the
    // current machine's values.
    void aRestoredItemKeepsItsOwnMetrics() {
        SessionStore session(m_settings, m_clock);
        MemoryHistory history(m_clock);
        session.setHistoryTarget(&history);
        // The previous session's measurements, on a machine that differs from the one the item was made on.
        session.setAudioRouteProbe([] { return std::optional<QString>(QStringLiteral("FakeMic")); });
        session.setRealtimeFactor(0.9);
        session.setRecordingDurationSeconds(12);
        session.setEnhancementModelLabel(QStringLiteral("Model A"));
        session.setModelLoadSeconds(2.0);
        const auto speaker = [](const char* id) {
            return SpeakerSegment{QUuid::createUuid(), QString::fromLatin1(id), 0, 1};
        };
        // Two speakers here against three in the item, so a count taken from the wrong session
        // would show.
        session.setSpeakerSegments({speaker("A"), speaker("B")});

        DictationHistoryItem item = savedItem(QStringLiteral("Knee review"));
        // Every value that is also set on the live session differs from it, 4.5 against 2.0
        // seconds of load time for example, so any mix-up fails the comparison below.
        SessionMetrics own;
        own.osVersion = QStringLiteral("Older system 1.0");
        own.deviceModel = QStringLiteral("Clinic desktop");
        own.thermalStateAtEnd = QStringLiteral("fair");
        own.audioRoute = QStringLiteral("USB headset");
        own.modelLoadSeconds = 4.5;
        own.speechProviderReady = true;
        own.realtimeFactor = 0.4;
        // 3 GiB. The cast comes before the shift because 3 << 30 does not fit in an int.
        own.peakResidentBytes = qint64(3) << 30;
        own.recordingDurationSeconds = 95;
        own.enhancementModelLabel = QStringLiteral("Model B");
        own.enhancementInputChars = 800;
        own.llmCallSeconds = 6.5;
        own.diarizationModelLoadSeconds = 1.5;
        own.diarizationDurationSeconds = 2.5;
        own.speakerCount = 3;
        item.metrics = own;
        QVERIFY(session.restoreHistoryItem(item));
        QCOMPARE(session.realtimeFactor(), std::optional<double>(0.4));
        QCOMPARE(session.recordingDurationSeconds(), std::optional<double>(95));
        QCOMPARE(session.enhancementModelLabel(), std::optional<QString>(QStringLiteral("Model B")));

        session.setTranscriptText(QStringLiteral("Knee review, amended"));
        QVERIFY(session.persistToHistory());
        QCOMPARE(history.items.first().id, item.id);
        // Compares the whole set, so a single value measured again on saving is enough to fail.
        QCOMPARE(history.items.first().metrics, std::optional<SessionMetrics>(own));

        // The next patient's record measures afresh.
        QVERIFY(session.resetSession());
        session.setTranscriptText(QStringLiteral("Next patient"));
        const std::optional<DictationHistoryItem> next = session.persistToHistory();
        QVERIFY(next && next->metrics);
        QCOMPARE(next->metrics->audioRoute, std::optional<QString>(QStringLiteral("FakeMic")));
        // The model load time of this run, not the 4.5 seconds of the restored item: the restore
        // must not have lost the live value.
        QCOMPARE(next->metrics->modelLoadSeconds, std::optional<double>(2.0));
        QVERIFY(!next->metrics->realtimeFactor);
        // The speakers set before the restore are gone too, so no count is carried over.
        QVERIFY(!next->metrics->speakerCount);
    }

    void sessionMetricsCopyTheMeasurements() {
        SessionStore session(m_settings, m_clock);
        session.setAudioRouteProbe([] { return std::optional<QString>(QStringLiteral("FakeMic")); });
        // Also supplies an audio route, "Desk microphone". The result has to be "FakeMic", so the
        // route probe wins over the machine facts.
        session.setMachineProbe([] {
            return MachineFacts{QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0"), std::nullopt,
                                QStringLiteral("nominal"), QStringLiteral("Desk microphone")};
        });
        session.setRealtimeFactor(0.75);
        // 5 GiB needs more than 32 bits. It is set as an unsigned value and comes out of the
        // metrics as qint64, so both ends of the conversion must be 64 bits wide.
        session.setPeakResidentBytes(quint64(5) << 30);
        session.setEnhancementInputChars(1200);
        session.setPrivacyMetrics(PrivacyMetrics{1, 0.5, 1, true, 2, 3, 0});
        SessionMetrics metrics = session.makeSessionMetrics();
        QCOMPARE(metrics.audioRoute, std::optional<QString>(QStringLiteral("FakeMic")));
        QCOMPARE(metrics.realtimeFactor, std::optional<double>(0.75));
        QCOMPARE(metrics.peakResidentBytes, std::optional<qint64>(qint64(5) << 30));
        QCOMPARE(metrics.enhancementInputChars, std::optional<qint64>(1200));
        QCOMPARE(metrics.privacyMetrics, session.privacyMetrics());
        QVERIFY(metrics.osVersion && !metrics.osVersion->isEmpty());
        QVERIFY(metrics.thermalStateAtEnd);
        // With no speaker segments the count is missing, not zero.
        QVERIFY(!metrics.speakerCount);

        const auto speaker = [](const char* id) {
            return SpeakerSegment{QUuid::createUuid(), QString::fromLatin1(id), 0, 1};
        };
        // Three segments, each with its own id, but two speaker names: A, B, A counts as 2.
        session.setSpeakerSegments({speaker("A"), speaker("B"), speaker("A")});
        metrics = session.makeSessionMetrics();
        QCOMPARE(metrics.speakerCount, std::optional<qint64>(2));
    }
};

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the results
// that background work posts back.
QTEST_GUILESS_MAIN(TestSessionLifecycle)
#include "TestSessionLifecycle.moc"
