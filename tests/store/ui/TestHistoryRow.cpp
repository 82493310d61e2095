// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "store/DictationHistoryStore.h"
#include "store/HistoryStoreChecks.h"
#include "store/ui/HistoryRow.h"
#include "support/HistoryKeyFixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include <memory>

using namespace vantrel;

namespace {

// Checks what a HistoryRow shows for one saved session and how it answers clicks: its texts,
// diagnostics, visit count, title and patient chip. A row is built from a StoredSession made out
// of a makeItem record, the restore and delete callbacks in that order, and the history store that
// the visit count follows. The tests reach its parts by object name, so renaming a child widget in
// the row breaks them. init makes the key, the settings and the history in that order because the
// later ones are built from the earlier.
DictationHistoryItem makeItem(QStringList versionBodies, std::optional<QString> patientKey = {}) {
    DictationHistoryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("Clinic letter");
    item.transcriptText = QStringLiteral("Dictated words");
    item.updatedAt = QDateTime::currentDateTimeUtc();
    // The bodies become versions beside the transcript, which the row counts too: two bodies give
    // "3 versions" and one gives "2 versions".
    for (const QString& body : versionBodies)
        item.versions.append(TranscriptVersion{QUuid::createUuid(), QStringLiteral("Enhanced"), body, {}, {}, {}});
    item.patientKey = std::move(patientKey);
    return item;
}

// The result is empty while a row has not been opened, and the order is that in which findChildren
// meets the labels, so comparing the list also checks the order of the cards.
QStringList cardTexts(const HistoryRow& row) {
    QStringList texts;
    for (const QLabel* text : row.findChildren<QLabel*>(QStringLiteral("cardText")))
        texts.append(text->text());
    return texts;
}

} // namespace

class TestHistoryRow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DictationHistoryStore> m_history;

private Q_SLOTS:
    void init() {
        m_key = std::make_unique<test::HistoryKeyFixture>();
        m_settings = std::make_unique<Settings>(m_key->path(QStringLiteral("settings.conf")));
        m_history = std::make_unique<DictationHistoryStore>(m_key->crypto(), *m_settings);
        // The tests here check no content loaded from disk, so none of them waits for this to
        // finish.
        m_history->load();
    }
    void cleanup() {
        // Taken down in the reverse order of init: the history was given the settings by
        // reference, and the settings file has its path from the key fixture.
        m_history.reset();
        m_settings.reset();
        m_key.reset();
    }

    void expandedAreaShowsTranscriptAndEveryVersion() {
        HistoryRow row(
            StoredSession(makeItem({QStringLiteral("Note body"), QString()})), [] {}, [] {}, *m_history);
        row.show();
        QVERIFY(!row.isExpanded());
        QVERIFY(cardTexts(row).isEmpty()); // a closed row builds none of its texts
        // Only the start of the subtitle is compared, up to the separator; what follows it is left
        // open.
        QVERIFY(row.findChild<QLabel*>(QStringLiteral("subtitle"))->text().startsWith(QStringLiteral("3 versions · ")));

        QTest::mouseClick(row.findChild<QToolButton*>(QStringLiteral("disclosure")), Qt::LeftButton);
        QVERIFY(row.isExpanded());
        QVERIFY(row.findChild<QWidget*>(QStringLiteral("expandedArea"))->isVisible());
        // The second version was given a null body, and its card says "(empty)" instead of showing
        // a blank.
        QCOMPARE(cardTexts(row), (QStringList{"Dictated words", "Note body", "(empty)"}));
        QStringList headings;
        for (const QLabel* heading : row.findChildren<QLabel*>(QStringLiteral("cardHeading")))
            headings.append(heading->text());
        QCOMPARE(headings, (QStringList{"Original", "Enhanced", "Enhanced"}));

        QTest::mouseClick(row.findChild<QToolButton*>(QStringLiteral("disclosure")), Qt::LeftButton);
        // Closing hides the area but keeps the widget, so it can still be found here after the
        // second click.
        QVERIFY(!row.findChild<QWidget*>(QStringLiteral("expandedArea"))->isVisible());
    }

    void aRowSharesItsSessionsBytesUntilItIsOpened() {
        const StoredSession session(makeItem({QStringLiteral("Note body")}));
        HistoryRow row(
            session, [] {}, [] {}, *m_history);
        row.show();
        // Addresses are compared because a copy would hold equal bytes and pass a comparison of
        // contents.
        QCOMPARE(row.session().form().data(), session.form().data()); // the history's bytes: no copy of its texts
        QVERIFY(row.findChild<QLabel*>(QStringLiteral("subtitle"))->text().startsWith(QStringLiteral("2 versions · ")));
        row.setExpanded(true);
        QCOMPARE(cardTexts(row), (QStringList{"Dictated words", "Note body"}));
    }

    // A session whose stored form cannot be decoded gets a readFailure label and no cards at all,
    // although the item it was made from had a transcript and a note.
    void aRowWhoseSessionCannotBeReadSaysSoWhenOpened() {
        HistoryRow row(
            StoredSession(test::withUndecodableMetrics(makeItem({QStringLiteral("Note body")}))), [] {}, [] {},
            *m_history);
        row.show();
        row.setExpanded(true);
        QVERIFY(cardTexts(row).isEmpty()); // no empty transcript in place of the one that could not be read
        QCOMPARE(row.findChild<QLabel*>(QStringLiteral("readFailure"))->text(),
                 QStringLiteral("The stored data could not be read."));
    }

    void buttonsCallTheOwnersActionsAtOnce() {
        // The counters are declared before the row, whose callbacks refer to them, so they outlive
        // it.
        int restored = 0;
        int deleted = 0;
        HistoryRow row(
            StoredSession(makeItem({})), [&] { ++restored; }, [&] { ++deleted; }, *m_history);
        row.show();
        QTest::mouseClick(row.findChild<QPushButton*>(QStringLiteral("restoreButton")), Qt::LeftButton);
        // Checked straight after the click with no event processing in between, so a confirmation
        // step or a queued call would fail here. Both counters are compared to show that neither
        // button sets off the other's action.
        QCOMPARE(restored, 1);
        QCOMPARE(deleted, 0);
        QTest::mouseClick(row.findChild<QToolButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        QCOMPARE(deleted, 1);
        QCOMPARE(restored, 1);
    }

    void diagnosticsOnlyWithMetrics() {
        HistoryRow bare(
            StoredSession(makeItem({})), [] {}, [] {}, *m_history);
        // Without metrics the button is not created at all, which is why the pointer is tested and
        // not its visibility.
        QVERIFY(!bare.findChild<QToolButton*>(QStringLiteral("diagnosticsButton")));

        DictationHistoryItem measured = makeItem({});
        // An empty SessionMetrics already counts as having metrics. With the speaker count as the
        // one value set, the popover lists a single group and leaves out those with nothing to
        // show.
        measured.metrics = SessionMetrics();
        measured.metrics->speakerCount = 2;
        HistoryRow row(
            StoredSession(measured), [] {}, [] {}, *m_history);
        row.show();
        auto* info = row.findChild<QToolButton*>(QStringLiteral("diagnosticsButton"));
        QVERIFY(info);
        QTest::mouseClick(info, Qt::LeftButton);
        QVERIFY(row.isShowingInfo());
        QTest::mouseClick(info, Qt::LeftButton); // opens, never toggles
        QVERIFY(row.isShowingInfo());
        auto* popover = row.findChild<QWidget*>(QStringLiteral("diagnosticsPopover"));
        QVERIFY(popover && popover->isVisible());
        QCOMPARE(popover->findChild<QLabel*>(QStringLiteral("diagnosticsHeading"))->text(),
                 QStringLiteral("Session Diagnostics"));
        QStringList groups;
        for (const QLabel* group : popover->findChildren<QLabel*>(QStringLiteral("diagnosticsGroup")))
            groups.append(group->text());
        QCOMPARE(groups, QStringList{"Diarization"});
        // The popover is hidden directly and not through the row, so the row's answer has to
        // follow the popover's real state.
        popover->hide();
        QVERIFY(!row.isShowingInfo());
    }

    // A record that measured everything lists more than either side of its row has room for: the list ends at the
    // screen's edge and scrolls.
    void longDiagnosticsEndAtTheScreensEdge() {
        DictationHistoryItem measured = makeItem({});
        // This refers to the metrics inside `measured`, so they must be filled in before the
        // session is made from it.
        SessionMetrics& metrics = measured.metrics.emplace();
        metrics.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
        metrics.deviceModel = QStringLiteral("Clinic desktop");
        metrics.thermalStateAtEnd = QStringLiteral("nominal");
        metrics.audioRoute = QStringLiteral("USB headset");
        metrics.modelLoadSeconds = 4.5;
        metrics.speechProviderReady = true;
        metrics.firstPartialLatencyMs = 420;
        metrics.realtimeFactor = 0.4;
        // Widened before the shift, as 3 << 30 is 3221225472 and does not fit a 32-bit int.
        metrics.peakResidentBytes = qint64(3) << 30;
        metrics.recordingDurationSeconds = 95;
        metrics.enhancementProviderId = QStringLiteral("bedrock-au");
        metrics.enhancementModelLabel = QStringLiteral("Model B");
        metrics.enhancementPromptId = QStringLiteral("soap");
        metrics.enhancementInputChars = 800;
        metrics.enhancementOutputChars = 1200;
        metrics.enhancementDurationSeconds = 7.5;
        metrics.llmCallSeconds = 6.5;
        metrics.privacyMetrics = PrivacyMetrics{1, 0.5, 1, true, 2, 3, 0};
        metrics.diarizationModelLoadSeconds = 1.5;
        metrics.diarizationDurationSeconds = 2.5;
        metrics.speakerCount = 3;
        HistoryRow row(
            StoredSession(measured), [] {}, [] {}, *m_history);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centres the 400 by 40 row, which leaves the least room to spare above and below it. With
        // 1920 by 1040 available from the origin, the centre is (959, 519) and the row starts at
        // (759, 499).
        row.setGeometry(QRect(QPoint(0, 0), QSize(400, 40)).translated(screen.center() - QPoint(200, 20)));
        row.show();
        // The row has to be on screen at its final place before the click, since the popover's
        // position is checked against the same screen.
        QVERIFY(QTest::qWaitForWindowExposed(&row));

        QTest::mouseClick(row.findChild<QToolButton*>(QStringLiteral("diagnosticsButton")), Qt::LeftButton);
        auto* popover = row.findChild<QWidget*>(QStringLiteral("diagnosticsPopover"));
        QVERIFY(popover && popover->isVisible());
        QVERIFY2(screen.contains(popover->frameGeometry()), "the diagnostics run off the screen");
    }

    void visitsBadgeFollowsTheHistory() {
        const QString key = QStringLiteral("roe|010250");
        const DictationHistoryItem first = m_history->insert(makeItem({}, key));
        HistoryRow row(
            StoredSession(first), [] {}, [] {}, *m_history);
        auto* badge = row.findChild<QLabel*>(QStringLiteral("visitsBadge"));
        // One document is no repeat visit, so the badge stays hidden. isHidden is asked because
        // this row is not shown, and isVisible would be false for its children in either case.
        QVERIFY(badge->isHidden());

        m_history->insert(makeItem({}, key));
        m_history->insert(makeItem({}, key));
        // The row was built before these two inserts and nothing is called on it since, so the
        // badge has to update from the history's own changes.
        QVERIFY(!badge->isHidden());
        QCOMPARE(badge->text(), QStringLiteral("3 visits"));
        QCOMPARE(badge->toolTip(), QStringLiteral("This patient appears in 3 saved documents"));

        // This item has no patient key, so it is not counted with the three that share one.
        HistoryRow unrelated(
            StoredSession(makeItem({})), [] {}, [] {}, *m_history);
        QVERIFY(unrelated.findChild<QLabel*>(QStringLiteral("visitsBadge"))->isHidden());
    }

    void aLongTitleEndsInAnEllipsisAtACharacterBoundary_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << QStringLiteral(
            "Follow-up of hypertension and type 2 diabetes with a medication review");
        // Accents written as combining marks, and emoji joined into one character: never split.
        QTest::newRow("combining marks") << QStringLiteral("Révision détaillée après l’échographie rénale");
        QTest::newRow("joined emoji") << QStringLiteral("Family visit 👨‍👩‍👧‍👦 "
                                                        "👨‍👩‍👧‍👦 with the whole family");
    }
    void aLongTitleEndsInAnEllipsisAtACharacterBoundary() {
        QFETCH(QString, title);
        DictationHistoryItem item = makeItem({});
        item.title = title;
        HistoryRow row(
            StoredSession(item), [] {}, [] {}, *m_history);
        row.show();
        auto* label = row.findChild<QLabel*>(QStringLiteral("title"));
        // Tries 21 widths, 280 to 460 in steps of 9, so the cut falls at different places in the
        // title.
        for (int width = 280; width <= 460; width += 9) {
            row.resize(width, row.height());
            // Lets the pending layout and resize work run, so that the label has its new width and
            // text before it is measured.
            QCoreApplication::processEvents();
            const QString at = QStringLiteral("at %1: ").arg(width);
            const QRect onRow(label->mapTo(&row, QPoint(0, 0)), label->size());
            QVERIFY2(row.rect().contains(onRow), qPrintable(at + QStringLiteral("the title runs past the row")));
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(at + QStringLiteral("the title is wider than its label")));
            const QString shown = label->text();
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(at + QStringLiteral("no ellipsis")));
            // The ellipsis is a single UTF-16 unit, so dropping one leaves exactly the part kept
            // from the title.
            const QString kept = shown.chopped(1);
            QVERIFY2(title.startsWith(kept), qPrintable(at + QStringLiteral("not the title's beginning")));
            // Positions count UTF-16 units. The first family emoji takes 11 of them after the 13
            // of "Family visit ", so a cut at 13 or 24 passes and one between them fails, even
            // though the text kept would still match the title's beginning.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
            graphemes.setPosition(int(kept.size()));
            QVERIFY2(graphemes.isAtBoundary(), qPrintable(at + QStringLiteral("cut inside a character")));
            // Compared in escaped form because Qt tooltips can be shown as rich text, where a bare
            // < or & would be read as markup.
            QVERIFY2(label->toolTip().contains(title.toHtmlEscaped()), qPrintable(at + QStringLiteral("no tooltip")));
        }
        // At this width the whole title fits, so the ellipsis and the tooltip that made up for it
        // must both be gone.
        row.resize(1200, row.height());
        QCoreApplication::processEvents();
        QCOMPARE(label->text(), title);
        QVERIFY(label->toolTip().isEmpty());
    }

    void patientChipOnlyForANamedPatient() {
        DictationHistoryItem item = makeItem({});
        // A name made of spaces counts as no name, and the date of birth alone does not bring up
        // the chip.
        item.patient = PatientIdentity{QStringLiteral("   "), QStringLiteral("01/02/1950"), {}, {}};
        QVERIFY(!HistoryRow(
                     StoredSession(item), [] {}, [] {}, *m_history)
                     .findChild<QLabel*>(QStringLiteral("patientChip")));
        item.patient->name = QStringLiteral("Jane Roe");
        HistoryRow named(
            StoredSession(item), [] {}, [] {}, *m_history);
        auto* chip = named.findChild<QLabel*>(QStringLiteral("patientChip"));
        QVERIFY(chip);
        QCOMPARE(chip->text(), QStringLiteral("Jane Roe, DOB 01/02/1950"));
    }
};

// Widgets need a full QApplication, which the guiless main of the file tests does not create.
QTEST_MAIN(TestHistoryRow)
#include "TestHistoryRow.moc"
