// SPDX-License-Identifier: GPL-3.0-or-later
// The receipt chip's undo, turning off and shown-once marker, on a real session and a sealed store.

#include "workspace/SmartEditReceiptActions.h"

#include "core/Settings.h"
#include "records/HistorySnapshotTarget.h"
#include "session/SessionStore.h"
#include "smartedits/SmartEditApplication.h"
#include "smartedits/SmartEditStore.h"
#include "support/HistoryKeyFixture.h"
#include "support/PrintedLines.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

namespace {

class RecordingHistory final : public HistorySnapshotTarget {
public:
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        items.append(item);
        return item;
    }
    QList<DictationHistoryItem> items;
};

SmartEdit replacing(const QString& name, const QString& from, const QString& to) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = name;
    edit.tier = SmartEditTier::deterministic;
    edit.rule = DeterministicRule{LiteralMatcher{from}, ReplaceAction{to}, std::nullopt};
    return edit;
}

const QString source = QStringLiteral("Pt seen. BP 120/80 mm Hg.");
const QString letterHead = QStringLiteral("Dear Dr Lee,\n\n");
const QString signOff = QStringLiteral("\n\nYours sincerely");

} // namespace

class TestSmartEditReceiptActions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<test::HistoryKeyFixture> m_key;
    std::unique_ptr<SmartEditStore> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    RecordingHistory m_history;
    SmartEdit m_units;
    SmartEdit m_patient;
    QUuid m_version;

    const SmartEditReceipt& receipt() const { return *m_session->smartEditReceipts().constFind(m_version); }
    QString body() const { return m_session->versions().first().body; }
    QStringList debugLines() const {
        QStringList lines;
        for (const DebugEvent& event : m_session->debugEvents())
            lines.append(event.message);
        return lines;
    }
    SmartEdit stored(const QUuid& id) const {
        for (const SmartEdit& edit : m_store->items())
            if (edit.id == id)
                return edit;
        return {};
    }

private Q_SLOTS:
    // A letter whose body two stored edits rewrote, with the receipt the enhance run filed for it.
    void init() {
        m_key = std::make_unique<test::HistoryKeyFixture>();
        m_store = std::make_unique<SmartEditStore>(m_key->crypto());
        m_store->load();
        QVERIFY(QTest::qWaitFor([&] { return !m_store->isLoading(); }, 60000));
        m_units = m_store->add(replacing(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg")));
        m_patient = m_store->add(replacing(QStringLiteral("Remove “Pt”"), QStringLiteral("Pt"), QStringLiteral("Patient")));
        m_settings = std::make_unique<Settings>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_history.items.clear();
        m_session->setHistoryTarget(&m_history);

        const SmartEditsApplied applied = applySmartEdits(m_store->items(), source);
        QCOMPARE(applied.text, QStringLiteral("Patient seen. BP 120/80 mmHg."));
        TranscriptVersion letter;
        letter.id = m_version = QUuid::createUuid();
        letter.title = QStringLiteral("Letter to Dr Lee");
        letter.body = letterHead + applied.text + signOff;
        m_session->appendVersion(letter);
        SmartEditReceipt filed;
        filed.entries = applied.entries;
        filed.sourceText = source;
        filed.appliedText = applied.text;
        filed.chain = m_store->items();
        m_session->setSmartEditReceipt(m_version, filed);
    }
    void cleanup() {
        m_session.reset();
        m_store->finishSaving();
        m_store.reset();
        m_key.reset();
    }

    void undoRewritesOnlyTheAppliedTextAndCounts() {
        test::PrintedLines printed;
        SmartEditReceiptActions actions(*m_session, m_store.get());
        QVERIFY(actions.canUndo(m_version));
        actions.undo(m_version, receipt().entries.first());
        QCOMPARE(body(), letterHead + QStringLiteral("Patient seen. BP 120/80 mm Hg.") + signOff);
        QCOMPARE(receipt().appliedText, QStringLiteral("Patient seen. BP 120/80 mm Hg."));
        QCOMPARE(receipt().revertedIds, QSet<QUuid>{m_units.id});
        QCOMPARE(receipt().entries.size(), 2);
        QCOMPARE(stored(m_units.id).stats.revertedCount, 1);
        QCOMPARE(m_history.items.size(), 1);
        QCOMPARE(m_history.items.last().versions.first().body, body());

        // The second undo keeps the first: the source comes back whole.
        actions.undo(m_version, receipt().entries.last());
        QCOMPARE(body(), letterHead + source + signOff);
        QCOMPARE(stored(m_patient.id).stats.revertedCount, 1);
        QVERIFY(debugLines().contains(QStringLiteral("SmartEdit undone: Remove “Pt”")));
        // A name may quote the note: kept off standard output.
        for (const QString& line : printed.lines())
            QVERIFY2(!line.contains(QStringLiteral("SmartEdit undone")), qPrintable(line));
    }

    void undoIsRefusedOnceTheClinicianEditedTheText() {
        QList<TranscriptVersion> versions = m_session->versions();
        versions.first().body.replace(QStringLiteral("seen"), QStringLiteral("reviewed"));
        m_session->setVersions(versions);
        const QString edited = body();
        SmartEditReceiptActions actions(*m_session, m_store.get());
        QVERIFY(!actions.canUndo(m_version));
        actions.undo(m_version, receipt().entries.first());
        QCOMPARE(body(), edited);
        QVERIFY(receipt().revertedIds.isEmpty());
        QCOMPARE(stored(m_units.id).stats.revertedCount, 0);
        QVERIFY(m_history.items.isEmpty());
        QVERIFY(!debugLines().join(QLatin1Char('\n')).contains(QStringLiteral("SmartEdit undone")));
    }

    void turningOffLeavesTheNoteAndMarkingShownSticks() {
        SmartEditReceiptActions actions(*m_session, m_store.get());
        const SmartEditReceipt before = receipt();
        const QString note = body();
        actions.disable(before.entries.first());
        QVERIFY(!stored(m_units.id).isEnabled);
        QCOMPARE(receipt(), before);
        QCOMPARE(body(), note);
        QVERIFY(debugLines().contains(QStringLiteral("SmartEdit disabled: Units")));

        QVERIFY(!receipt().hasAutoExpanded);
        actions.markShown(m_version);
        QVERIFY(receipt().hasAutoExpanded);
        actions.markShown(QUuid::createUuid()); // no receipt: nothing to mark
        QCOMPARE(m_session->smartEditReceipts().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSmartEditReceiptActions)
#include "TestSmartEditReceiptActions.moc"
