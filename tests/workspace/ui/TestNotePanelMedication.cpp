// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "editor/ui/MarkdownRenderToggle.h"
#include "editor/ui/NativeTextEditor.h"
#include "platform/ui/BusySpinner.h"
#include "session/SessionStore.h"
#include "workspace/ui/NotePanel.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

using namespace vantrel;

// Lets the test table carry this type: addColumn and QFETCH pass values through QVariant, which
// needs it declared as a metatype. The macro has to stand outside any namespace and before its
// first use.
Q_DECLARE_METATYPE(std::optional<vantrel::MedicationCheckState>)

namespace {

/// The centre of the character at `index`, in viewport coordinates.
QPoint characterCentre(const NativeTextEditor& editor, int index) {
    // Measures with two cursors of its own, so the editor's selection stays untouched. The x is
    // midway between the left edges of the caret before and after the character: edges at 80 and
    // 88 give 84. This holds only if both positions are on the same line.
    QTextCursor before(editor.document());
    before.setPosition(index);
    QTextCursor after(editor.document());
    after.setPosition(index + 1);
    const QRect left = editor.cursorRect(before);
    return {(left.left() + editor.cursorRect(after).left()) / 2, left.center().y()};
}

// The clicks below depend on these positions: "metaformin" covers characters 8 to 17 and "Aspirin"
// 27 to 33. Changing the text means checking those indexes again.
const QString body = QStringLiteral("Stopped metaformin 500 mg. Aspirin 100 mg daily.");

// The detail text is a fixed filler, because the status line under test doesn't show it.
DrugMentionFinding finding(const QString& name, DrugMentionIssue issue) {
    return {name, issue, QStringLiteral("detail")};
}
TaggedDrugMention tag(const QString& span, TaggedMentionStatus status) { return {span, status, {}}; }

// Names in the note and out of it, of every kind the line lists or leaves out.
const MedicationCheckState everyIssue{{finding(QStringLiteral("aspirin"), DrugMentionIssue::invented),
                                       finding(QStringLiteral("Ramipril"), DrugMentionIssue::dropped),
                                       finding(QStringLiteral("Warfarin"), DrugMentionIssue::invented)},
                                      {tag(QStringLiteral("Metaformin"), TaggedMentionStatus::uncertain),
                                       tag(QStringLiteral("Aspirin"), TaggedMentionStatus::recognized),
                                       tag(QStringLiteral("zopiclonex"), TaggedMentionStatus::uncertain)},
                                      false};

} // namespace

// Shows a real note panel over a session with one selected version, and checks how a medication
// check on that version appears: the status line, the marks in the text, and the menu that offers
// replacements. Checks are stored in the session, and the panel catches up on a later turn of the
// event loop, so tests process events or poll before they compare.
class TestNotePanelMedication : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<NotePanel> m_panel;
    QUuid m_version;

private Q_SLOTS:
    void init() {
        // Runs before each test and each table row, so the file name is made unique to keep
        // settings from carrying over.
        m_settings = std::make_unique<Settings>(
            m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        TranscriptVersion version;
        version.id = m_version = QUuid::createUuid();
        version.title = QStringLiteral("Enhanced");
        version.body = body;
        m_session->setVersions({version});
        // Selecting the version makes the panel show the version editor, which is where the marks
        // appear.
        m_session->setSelectedVersionId(m_version);
        m_panel = std::make_unique<NotePanel>(*m_session, *m_settings, nullptr);
        m_panel->resize(700, 500);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }
    // The panel goes first, because the next init() replaces the session and settings it was built
    // on.
    void cleanup() { m_panel.reset(); }

    // The starting point for the other tests: without a check nothing is marked and the note can
    // be shown rendered.
    void versionWithoutACheckHasNoHighlights() {
        QCOMPARE(m_panel->currentEditor(), m_panel->versionEditor());
        QVERIFY(m_panel->versionEditor()->medicationRanges().isEmpty());
        QVERIFY(m_panel->renderToggle()->isEnabled());
    }

    void statusLineFollowsTheCheck_data() {
        QTest::addColumn<std::optional<MedicationCheckState>>("check");
        QTest::addColumn<bool>("tagging");
        QTest::addColumn<QString>("line"); // empty: no banner
        // Three of the six entries in everyIssue remain. aspirin matches the note regardless of
        // case, Ramipril is listed because a dropped drug is by nature not in the note, and
        // Metaformin is uncertain and present. Warfarin and zopiclonex are not in the note, and
        // the recognized Aspirin is no issue.
        const QString issues =
            QStringLiteral("Medication check: aspirin not dictated  \u2022  Ramipril dropped  \u2022  "
                           "\u201cMetaformin\u201d unresolved");
        QTest::newRow("no check") << std::optional<MedicationCheckState>() << false << QString();
        QTest::newRow("open issues, names gone from the note left out") << std::optional(everyIssue) << false << issues;
        QTest::newRow("open issues while tagging") << std::optional(everyIssue) << true << issues;
        // The progress text appears only when there is nothing to report; in the row above, open
        // issues keep their line while tagging runs.
        QTest::newRow("nothing open while tagging")
            << std::optional(MedicationCheckState{}) << true << QStringLiteral("Checking medications\u2026");
        QTest::newRow("nothing open after tagging") << std::optional(MedicationCheckState{}) << false << QString();
        QTest::newRow("an uncertain tag in the note; other kinds of tag not listed")
            << std::optional(MedicationCheckState{{finding(QStringLiteral("Warfarin"), DrugMentionIssue::invented)},
                                                  {tag(QStringLiteral("Aspirin"), TaggedMentionStatus::uncertain),
                                                   tag(QStringLiteral("metaformin"), TaggedMentionStatus::corrected)},
                                                  false})
            << false << QStringLiteral("Medication check: \u201cAspirin\u201d unresolved");
    }

    void statusLineFollowsTheCheck() {
        QFETCH(std::optional<MedicationCheckState>, check);
        QFETCH(bool, tagging);
        QFETCH(QString, line);
        // Without a check nothing is stored at all, which is a different case from storing an
        // empty one.
        if (check) {
            check->isTagging = tagging;
            m_session->setMedicationCheck(m_version, *check);
        }
        QCoreApplication::processEvents(); // the panel refreshes on the next turn of the event loop
        // isVisibleTo asks whether the banner would show if the panel does, so the result doesn't
        // depend on the window's state on screen.
        QCOMPARE(m_panel->medicationBanner()->isVisibleTo(m_panel.get()), !line.isEmpty());
        QCOMPARE(m_panel->medicationStatusText()->text(), line);
        QCOMPARE(m_panel->medicationSpinner()->isVisibleTo(m_panel.get()), !line.isEmpty() && tagging);
    }

    void statusLineDropsWhatTheClinicianResolved() {
        m_session->setMedicationCheck(m_version, everyIssue);
        // Edits a copy and hands it back with the same version id, so the stored check still
        // applies to the changed text. With metaformin and Aspirin gone from it, two of the three
        // issues fall away without the check being touched.
        QList<TranscriptVersion> versions = m_session->versions();
        versions.front().body = QStringLiteral("Stopped metformin 500 mg.");
        m_session->setVersions(versions);
        QTRY_COMPARE(m_panel->medicationStatusText()->text(), QStringLiteral("Medication check: Ramipril dropped"));

        // The check stays in the session; with no version selected, the panel must stop showing
        // it.
        m_session->setSelectedVersionId(std::nullopt);
        QTRY_VERIFY(!m_panel->medicationBanner()->isVisibleTo(m_panel.get()));
    }

    // Walks through the repair of a note: both doubtful names are marked, a pick from the menu
    // replaces the first, and its mark goes while the second stays.
    void doubtfulNamesAreMarkedAndOfferRankedDrugs() {
        const DrugMentionFinding invented{QStringLiteral("Aspirin"), DrugMentionIssue::invented,
                                          QStringLiteral("\"Aspirin\" appears in the note but was not dictated.")};
        m_session->setMedicationCheck(
            m_version, MedicationCheckState{
                           {invented}, {{QStringLiteral("metaformin"), TaggedMentionStatus::uncertain, {}}}, false});
        NativeTextEditor* editor = m_panel->versionEditor();
        QTRY_COMPARE(editor->medicationRanges().size(), 2);
        QCOMPARE(m_panel->currentEditor(), editor);
        const QList<NativeTextEditor::MedicationRange> marked = editor->medicationRanges();
        QCOMPARE(marked.size(), 2);
        // Marks follow the order of the text: metaformin starts at 8 and Aspirin at 27, although
        // the invented finding is handed over first.
        QCOMPARE(marked[0].highlight.kind, MedicationHighlight::Kind::uncertain);
        QCOMPARE(marked[1].highlight.kind, MedicationHighlight::Kind::invented);
        QVERIFY(!m_panel->renderToggle()->isEnabled());
        QCOMPARE(m_panel->renderToggle()->toolTip(),
                 QStringLiteral("Resolve the medication check to view this note rendered"));

        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, characterCentre(*editor, 10)); // inside "metaformin"
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList items;
        for (const QAction* action : menu->actions())
            items.append(action->text());
        // The third entry is the first candidate the test picks. value() gives an empty string if
        // the menu is shorter, so the comparison fails cleanly instead of reading past the end.
        QCOMPARE(items.value(2), QStringLiteral("metformin   (comes in 500 mg)"));
        // trigger() runs the action but leaves the popup open, so it is closed by hand; otherwise
        // it could still be the active popup at the next click.
        menu->actions().at(2)->trigger();
        menu->close();
        QCOMPARE(m_session->versions().front().body, QStringLiteral("Stopped metformin 500 mg. Aspirin 100 mg daily."));
        // The uncertain mention is gone from the note, so only the invented drug stays marked.
        QTRY_COMPARE(editor->medicationRanges().size(), 1);

        // The replacement is one letter shorter, so Aspirin now covers 26 to 32, and index 28 is
        // still inside it.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, characterCentre(*editor, 28)); // inside "Aspirin"
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Not dictated \u2014 pick the intended drug"));
        QVERIFY(menu->actions().size() > 4); // candidates ranked against the invented name itself
        // Offering the doubted name as its own replacement would settle nothing, so no entry may
        // start with it.
        for (const QAction* action : menu->actions())
            QVERIFY(!action->text().startsWith(QStringLiteral("aspirin")));
        menu->close();
    }
};

QTEST_MAIN(TestNotePanelMedication)
#include "TestNotePanelMedication.moc"
