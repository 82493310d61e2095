// SPDX-License-Identifier: GPL-3.0-or-later
// The receipt chip's undo, turning off and shown-once marker, on a real session and a sealed store.

#include "core/Settings.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditApplication.h"
#include "smartedits/SmartEditStore.h"
#include "support/PrintedLines.h"
#include "support/RecordingHistory.h"
#include "support/SmartEditFixture.h"
#include "workspace/SmartEditReceiptActions.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

// Each edit matches this text once: "Pt" becomes "Patient" and "mm Hg" becomes "mmHg". One undo
// therefore changes one known spot and leaves the other edit's result in view.
const QString source = QStringLiteral("Pt seen. BP 120/80 mm Hg.");
const QString letterHead = QStringLiteral("Dear Dr Lee,\n\n");
const QString signOff = QStringLiteral("\n\nYours sincerely");

} // namespace

class TestSmartEditReceiptActions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::SealedSmartEditStore> m_sealed;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    test::RecordingHistory m_history;
    SmartEdit m_units;
    SmartEdit m_patient;
    QUuid m_version;

    // The lookup is not checked against the end of the map, so this may be called only after init
    // has filed a receipt under m_version. It hands back a reference; a test that needs the state
    // from before an action must take a copy.
    const SmartEditReceipt& receipt() const { return *m_session->smartEditReceipts().constFind(m_version); }
    QString body() const { return m_session->versions().first().body; }
    QStringList debugLines() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            lines.append(event.message);
        return lines;
    }

private Q_SLOTS:
    // A letter whose body two stored edits rewrote, with the receipt the enhance run filed for it.
    void init() {
        // A new store for every test starts the revert counts at zero, which the exact counts
        // below rely on.
        m_sealed = std::make_unique<test::SealedSmartEditStore>();
        QVERIFY(m_sealed->open());
        // The stored edits are kept because their ids are needed later to look up statistics and
        // reverted ids. Units is added first, so it is the first entry of the receipt and "Remove
        // “Pt”" is the last.
        m_units = m_sealed->store->add(
            test::replacingEdit(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg")));
        m_patient = m_sealed->store->add(
            test::replacingEdit(QStringLiteral("Remove “Pt”"), QStringLiteral("Pt"), QStringLiteral("Patient")));
        // The directory is shared by all tests of the class, so a random file name keeps one
        // test's settings from reaching the next.
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        // The recorder outlives each session, so items from an earlier test would break the checks
        // for exactly one item or none.
        m_history.items.clear();
        m_session->setHistoryTarget(&m_history);

        const SmartEditsApplied applied = applySmartEdits(m_sealed->store->items(), source);
        QCOMPARE(applied.text, QStringLiteral("Patient seen. BP 120/80 mmHg."));
        TranscriptVersion letter;
        letter.id = m_version = QUuid::createUuid();
        letter.title = QStringLiteral("Letter to Dr Lee");
        // The applied text goes in unchanged between the greeting and the sign-off. Undo has to
        // find it inside a longer body and leave both ends alone.
        letter.body = letterHead + applied.text + signOff;
        m_session->appendVersion(letter);
        SmartEditReceipt filed;
        filed.entries = applied.entries;
        // Source text and chain let undo work out the text again without the reverted edits, while
        // the applied text is what it looks for in the body.
        filed.sourceText = source;
        filed.appliedText = applied.text;
        filed.chain = m_sealed->store->items();
        m_session->setSmartEditReceipt(m_version, filed);
    }
    // The session holds a pointer to m_history, which is declared after it and would be destroyed
    // first. Resetting the session here ends that use in time.
    void cleanup() {
        m_session.reset();
        m_sealed.reset();
    }

    void undoRewritesOnlyTheAppliedTextAndCounts() {
        test::PrintedLines printed;
        SmartEditReceiptActions actions(*m_session, m_sealed->store.get());
        QVERIFY(actions.canUndo(m_version));
        actions.undo(m_version, receipt().entries.first());
        QCOMPARE(body(), letterHead + QStringLiteral("Patient seen. BP 120/80 mm Hg.") + signOff);
        // The receipt's applied text must move along with the body. If it still said "mmHg", the
        // second undo would search for text that is no longer there.
        QCOMPARE(receipt().appliedText, QStringLiteral("Patient seen. BP 120/80 mm Hg."));
        QCOMPARE(receipt().revertedIds, QSet<QUuid>{m_units.id});
        // An undone edit stays listed as an entry; only revertedIds tells it apart from one still
        // in force.
        QCOMPARE(receipt().entries.size(), 2);
        QCOMPARE(m_sealed->stored(m_units.id).stats.revertedCount, 1);
        QCOMPARE(m_history.items.size(), 1);
        // The history item holds the body as it is after the undo, not before it.
        QCOMPARE(m_history.items.last().versions.first().body, body());

        // The second undo keeps the first: the source comes back whole.
        actions.undo(m_version, receipt().entries.last());
        QCOMPARE(body(), letterHead + source + signOff);
        QCOMPARE(m_sealed->stored(m_patient.id).stats.revertedCount, 1);
        QVERIFY(debugLines().contains(QStringLiteral("SmartEdit undone: Remove “Pt”")));
        // A name may quote the note: kept off standard output.
        for (const QString& line : printed.lines())
            QVERIFY2(!line.contains(QStringLiteral("SmartEdit undone")), qPrintable(line));
    }

    void undoIsRefusedOnceTheClinicianEditedTheText() {
        QList<TranscriptVersion> versions = m_session->versions();
        // "seen" lies inside the applied text, so the body no longer contains that text as the
        // receipt recorded it.
        versions.first().body.replace(QStringLiteral("seen"), QStringLiteral("reviewed"));
        m_session->setVersions(versions);
        const QString edited = body();
        SmartEditReceiptActions actions(*m_session, m_sealed->store.get());
        QVERIFY(!actions.canUndo(m_version));
        // Undo is called even though canUndo said no, because it must refuse by itself and leave
        // body, receipt, statistics, history and debug events as they were.
        actions.undo(m_version, receipt().entries.first());
        QCOMPARE(body(), edited);
        QVERIFY(receipt().revertedIds.isEmpty());
        QCOMPARE(m_sealed->stored(m_units.id).stats.revertedCount, 0);
        QVERIFY(m_history.items.isEmpty());
        QVERIFY(!debugLines().join(QLatin1Char('\n')).contains(QStringLiteral("SmartEdit undone")));
    }

    void turningOffLeavesTheNoteAndMarkingShownSticks() {
        SmartEditReceiptActions actions(*m_session, m_sealed->store.get());
        // This must be a copy: a reference would follow any change and the comparison below could
        // never fail.
        const SmartEditReceipt before = receipt();
        const QString note = body();
        actions.disable(before.entries.first());
        QVERIFY(!m_sealed->stored(m_units.id).isEnabled);
        QCOMPARE(receipt(), before);
        QCOMPARE(body(), note);
        QVERIFY(debugLines().contains(QStringLiteral("SmartEdit disabled: Units")));

        QVERIFY(!receipt().hasAutoExpanded);
        actions.markShown(m_version);
        QVERIFY(receipt().hasAutoExpanded);
        actions.markShown(QUuid::createUuid()); // no receipt: nothing to mark
        // The count stays at one, so marking an unknown version must not insert an empty receipt
        // for it.
        QCOMPARE(m_session->smartEditReceipts().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSmartEditReceiptActions)
#include "TestSmartEditReceiptActions.moc"
