// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "evidence/ContextCart.h"
#include "evidence/ui/ContextCartPanel.h"
#include "evidence/ui/SnippetRow.h"
#include "platform/ui/ClampedLabel.h"
#include "session/SessionStore.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

using namespace vantrel;

namespace {

// Drives the context cart's panel as a user would, by typing, clicking and calling its add
// directly, and compares what its widgets show with what the session then holds. Session, cart and
// panel form a chain: the cart works on the session, and the panel is built over the cart. Draft
// previews arrive asynchronously, so tests wait for the preview state before reading them and let
// leftover clean-ups finish where a late result could matter. Expected texts are built from the
// two strings below: 104 characters pasted, 35 kept, so 69 removed.
const QString paperwork = QStringLiteral("Referral for chest pain on exertion\nPage 1 of 3\n"
                                         "This is confidential and intended for the addressee only");
const QString paperworkCleaned = QStringLiteral("Referral for chest pain on exertion");

// Repeats one letter, giving a snippet of an exact length with no paperwork in it, so the cart
// limit can be approached to the character.
QString characters(qsizetype count, char c = 'a') { return QString(count, QLatin1Char(c)); }

/// A long pasted report that is mostly paperwork: its clean-up takes a while, yet what it keeps fits the cart.
QString longPaperworkReport() {
    // The "Day" lines alone come to 14,692 characters, or 15,091 with the breaks between them.
    // About 24 more pages would carry them past 16,000, and the tests that add this report need it
    // to fit.
    constexpr int pages = 400;
    QStringList lines;
    for (int page = 1; page <= pages; ++page)
        lines << QStringLiteral("Day %1: comfortable, plan unchanged.").arg(page)
              << QStringLiteral("Page %1 of %2").arg(page).arg(pages)
              << QStringLiteral("This report is confidential and intended for the addressee only.")
              << QStringLiteral("NATA accredited laboratory   Results relate only to the sample tested")
              << QStringLiteral("Printed 12/03/2026 09:41   Lab ref 26-%1").arg(10000 + page)
              << QStringLiteral("----------------------------------------");
    // Joining leaves no line break at the end, so a key typed at the end of the text lands on the
    // last dashed line.
    return lines.join(QLatin1Char('\n'));
}

/// Puts `text` in the draft and waits for its clean-up preview, which follows off the GUI thread.
[[nodiscard]] bool setDraft(ContextCartPanel& panel, const QString& text) {
    panel.draftEditor()->setPlainText(text);
    return QTest::qWaitFor([&] { return panel.previewState() == ContextCartPanel::PreviewState::current; });
}

/// Lets every clean-up still running end and delivers what it posted, so that a late result would show.
void drainCleanups() {
    // The order matters: waiting first makes sure the workers have posted their results, and only
    // then does processing events deliver them to the panel.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// Groups digits by the default locale, which initTestCase fixes, so 15091 reads "15,091 / 16,000
// characters".
QString totalText(qint64 total) { return QStringLiteral("%1 / 16,000 characters").arg(QLocale().toString(total)); }

} // namespace

// Members are declared in order of need: the settings file lives in the temporary directory, and
// the cart refers to the session. Destruction runs the other way, so the cart goes before its
// session.
class TestContextCartPanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Settings m_settings{m_dir.filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<ContextCart> m_cart;

    // Fills the cart without going through the panel, and expects the text to be added whole. A
    // failed QCOMPARE returns from this helper only.
    void addPasted(const QString& text) {
        QCOMPARE(m_cart->addSnippet(text).kind, ContextCart::SnippetAddResult::Kind::added);
    }

    struct Stored {
        QString body;
        qint64 removed = 0;
    };
    /// What the session's add makes of `draft` in an empty cart: the preview promises exactly this.
    Stored storedFor(const QString& draft) {
        SessionStore probe(m_settings);
        const ContextCart::SnippetAddResult added = ContextCart(probe).addSnippet(draft);
        return {probe.contextCart().value(0).body, added.removedCharacters};
    }

private Q_SLOTS:
    // The expected texts spell out numbers such as "16,000" with a comma, so the locale is fixed
    // once, before the first test, whatever the machine uses.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Runs before each test and each data row, so no snippet carries over from one to the next.
    // The session is made first because the cart is built on it.
    void init() {
        m_session = std::make_unique<SessionStore>(m_settings);
        m_cart = std::make_unique<ContextCart>(*m_session);
    }

    void emptyCartOffersNothingToResetOrAdd() {
        ContextCartPanel panel(*m_cart, std::nullopt);
        QCOMPARE(panel.caption()->text(),
                 QStringLiteral("Resets when you start a dictation. Up to 5 snippets / 16,000 characters."));
        // The checks ask isHidden rather than isVisible because most panels here are never shown.
        // A child of an unshown window is not visible, but counts as hidden only when it was
        // hidden itself.
        QVERIFY(!panel.emptyState()->isHidden());
        QVERIFY(panel.rows().isEmpty());
        QVERIFY(panel.noticeBanner()->isHidden());
        QVERIFY(!panel.resetButton()->isEnabled());
        QVERIFY(!panel.addButton()->isEnabled());
        QCOMPARE(panel.totalLine()->text(), QStringLiteral("0 / 16,000 characters"));
    }

    // Each row gives a draft, the preview line it should lead to, whether it can be added, and the
    // projected total for a cart that is otherwise empty.
    void draftPreview_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("preview"); ///< empty: no preview line
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<QString>("total");
        QTest::newRow("white space only") << " \n\n  "
                                          << "" << false << "0 / 16,000 characters";
        // The four surrounding spaces are trimmed but not reported as clean-up: 23 characters
        // typed, 19 counted, no preview line.
        QTest::newRow("text the clean-up leaves alone") << "  Seen today, stable.  "
                                                        << "" << true << "19 / 16,000 characters";
        const qsizetype removed = paperwork.size() - paperworkCleaned.size();
        QTest::newRow("paperwork")
            << paperwork
            << QStringLiteral("Cleanup will remove %1 characters of page headers, footers and paperwork (%2 kept).")
                   .arg(removed)
                   .arg(paperworkCleaned.size())
            << true << QStringLiteral("%1 / 16,000 characters").arg(paperworkCleaned.size());
        // All 74 characters go: 11 for the page line, 5 dashes, 56 for the confidentiality line
        // and 2 line breaks. The preview still explains this, but with nothing kept there is
        // nothing to add.
        QTest::newRow("nothing but page furniture and paperwork")
            << "Page 2 of 3\n-----\nThis is confidential and intended for the addressee only"
            << "Cleanup will remove 74 characters of page headers, footers and paperwork (0 kept)." << false
            << "0 / 16,000 characters";
    }
    void draftPreview() {
        QFETCH(QString, draft);
        QFETCH(QString, preview);
        QFETCH(bool, canAdd);
        QFETCH(QString, total);
        ContextCartPanel panel(*m_cart, std::nullopt);
        QVERIFY(setDraft(panel, draft));
        // The line must be shown exactly when the row expects a text, so a stray preview fails as
        // well as a missing one.
        QCOMPARE(!panel.cleanupPreview()->isHidden(), !preview.isEmpty());
        if (!preview.isEmpty())
            QCOMPARE(panel.cleanupPreview()->text(), preview);
        QCOMPARE(panel.addButton()->isEnabled(), canAdd);
        QCOMPARE(panel.totalLine()->text(), total);
    }

    void addingACleanedDraftReportsTheRemovalUntilTheNextEdit() {
        ContextCartPanel panel(*m_cart, std::nullopt);
        QVERIFY(setDraft(panel, paperwork));
        QTest::mouseClick(panel.addButton(), Qt::LeftButton);
        QCOMPARE(m_session->contextCart().size(), 1);
        // The session holds the cleaned text, while the row's caption further down still knows the
        // original length: 104 → 35.
        QCOMPARE(m_session->contextCart().first().body, paperworkCleaned);
        QVERIFY(panel.draftEditor()->toPlainText().isEmpty());
        QVERIFY(panel.cleanupPreview()->isHidden());
        QVERIFY(!panel.successLine()->isHidden());
        QCOMPARE(panel.successLine()->text(), QStringLiteral("Added, %1 characters of paperwork removed.")
                                                  .arg(paperwork.size() - paperworkCleaned.size()));
        QVERIFY(panel.emptyState()->isHidden());
        QCOMPARE(panel.rows().size(), 1);
        SnippetRow* row = panel.rows().first();
        QCOMPARE(row->cleanupCaption()->text(),
                 QStringLiteral("Cleaned: %1 \u2192 %2 chars").arg(paperwork.size()).arg(paperworkCleaned.size()));
        QCOMPARE(row->switchButton()->text(), QStringLiteral("Use original"));
        // Pasted text has no file or search behind it, so its row has no source line at all.
        QVERIFY(!row->sourceLine());

        // Set directly rather than through setDraft: the success line has to go with the edit
        // itself, without waiting for a new preview.
        panel.draftEditor()->setPlainText(QStringLiteral("n"));
        QVERIFY(panel.successLine()->isHidden());
    }

    void addingAnUntouchedDraftShowsNoCleanupControls() {
        ContextCartPanel panel(*m_cart, std::nullopt);
        QVERIFY(setDraft(panel, QStringLiteral("Seen today, stable.")));
        panel.addDraft();
        QVERIFY(panel.successLine()->isHidden());
        QCOMPARE(panel.rows().size(), 1);
        // With nothing removed, the caption and the switch are null pointers, not hidden widgets.
        // The truncated tag does exist in this row and is merely hidden.
        QVERIFY(!panel.rows().first()->cleanupCaption());
        QVERIFY(!panel.rows().first()->switchButton());
        QCOMPARE(panel.rows().first()->characters()->text(), QStringLiteral("19 chars"));
        QVERIFY(panel.rows().first()->truncatedTag()->isHidden());
    }

    void keystrokeLeavesTheCleanupOffTheGuiThread() {
        ContextCartPanel panel(*m_cart, std::nullopt);
        const QString report = longPaperworkReport();
        QVERIFY(setDraft(panel, report));
        // Worked out by a real add into an empty cart, so the preview is held to what adding would
        // store rather than to figures written down here.
        const Stored stored = storedFor(report);
        QCOMPARE(panel.cleanupPreview()->text(),
                 QStringLiteral("Cleanup will remove %1 characters of page headers, footers and paperwork (%2 kept).")
                     .arg(QLocale().toString(stored.removed), QLocale().toString(stored.body.size())));
        QCOMPARE(panel.totalLine()->text(), totalText(stored.body.size()));

        // The keystroke returns before the report is cleaned again: the preview still shows the draft before it.
        QPlainTextEdit* editor = panel.draftEditor();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_X);
        QCOMPARE(editor->toPlainText(), report + QLatin1Char('x'));
        // Read straight after the key press, with no waiting in between. If the clean-up ran
        // inside the keystroke, the state would already be past waiting and the total might have
        // changed.
        QCOMPARE(panel.previewState(), ContextCartPanel::PreviewState::waiting);
        QCOMPARE(panel.totalLine()->text(), totalText(stored.body.size()));
        // Polls until the clean-up is seen running. The long report is needed here, since a short
        // one could finish between two polls and the state would never be caught.
        QTRY_COMPARE(panel.previewState(), ContextCartPanel::PreviewState::cleaning);

        // The clinician replaces the report while it is being cleaned: only the newest draft's result shows.
        editor->selectAll();
        // The first key replaces the whole selection, so the draft ends as these 19 characters.
        QTest::keyClicks(editor, QStringLiteral("Seen today, stable."));
        QTRY_COMPARE(panel.previewState(), ContextCartPanel::PreviewState::current);
        QCOMPARE(panel.totalLine()->text(), totalText(19));
        QVERIFY(panel.cleanupPreview()->isHidden());
        // The report's clean-up may still be running although the preview is current. Ending it
        // and checking the total and the preview again shows that its late result is dropped.
        drainCleanups();
        QCOMPARE(panel.totalLine()->text(), totalText(19));
        QVERIFY(panel.cleanupPreview()->isHidden());
    }

    // Adds while the preview lags behind the editor, and expects the stored text to come from the
    // editor's present content, not from the last or the running clean-up.
    void addRightAfterTypingAddsTheDraftAsItIsNow() {
        ContextCartPanel panel(*m_cart, std::nullopt);
        const QString report = longPaperworkReport();
        QVERIFY(setDraft(panel, report));
        QPlainTextEdit* editor = panel.draftEditor();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_X);
        QTRY_COMPARE(panel.previewState(), ContextCartPanel::PreviewState::cleaning);
        // A second keystroke makes the running clean-up stale; the clinician adds before any preview follows.
        QTest::keyClick(editor, Qt::Key_Y);
        QTest::mouseClick(panel.addButton(), Qt::LeftButton);

        const Stored stored = storedFor(report + QStringLiteral("xy"));
        // Guards the next comparisons: if the two extra letters made no difference to the stored
        // body, they could not tell the current draft from the older one.
        QVERIFY(stored.body != storedFor(report).body);
        QCOMPARE(m_session->contextCart().size(), 1);
        QCOMPARE(m_session->contextCart().first().body, stored.body);
        QCOMPARE(panel.successLine()->text(),
                 QStringLiteral("Added, %1 characters of paperwork removed.").arg(QLocale().toString(stored.removed)));
        // No clean-up of an earlier draft comes back over the emptied one.
        drainCleanups();
        QCOMPARE(panel.previewState(), ContextCartPanel::PreviewState::current);
        QVERIFY(panel.cleanupPreview()->isHidden());
        // The draft is empty again, so the total is the stored snippet alone, and the button is
        // off because there is nothing left to add.
        QCOMPARE(panel.totalLine()->text(), totalText(stored.body.size()));
        QVERIFY(!panel.addButton()->isEnabled());
    }

    // Five snippets fill the cart by count, though they are far from its character limit.
    void fullCartRefusesTheDraft() {
        for (int i = 0; i < ContextCart::cartSnippetLimit; ++i)
            addPasted(QStringLiteral("note %1").arg(i));
        ContextCartPanel panel(*m_cart, std::nullopt);
        QVERIFY(setDraft(panel, QStringLiteral("sixth")));
        QVERIFY(!panel.addButton()->isEnabled());
        // Five notes of 6 characters and a draft of 5 make 35. The draft counts towards the total
        // even though it cannot be added.
        QCOMPARE(panel.totalLine()->text(), QStringLiteral("35 / 16,000 characters"));
        // The session decides again when the click comes after the cart changed.
        panel.addDraft();
        QCOMPARE(panel.rejectionLine()->text(), QStringLiteral("Cart is full (5 snippets max)."));
        // A refused draft stays in the editor, so the text is not lost.
        QCOMPARE(panel.draftEditor()->toPlainText(), QStringLiteral("sixth"));
        QCOMPARE(m_session->contextCart().size(), ContextCart::cartSnippetLimit);
    }

    // The limit is inclusive: 15,990 + 10 = 16,000 may be added, and 15,990 + 11 = 16,001 may not.
    // The line shows the excess instead of stopping at the limit.
    void projectedTotalMayReachTheLimitExactly() {
        addPasted(characters(15990));
        ContextCartPanel panel(*m_cart, std::nullopt);
        QVERIFY(setDraft(panel, characters(10, 'b')));
        QVERIFY(panel.addButton()->isEnabled());
        QCOMPARE(panel.totalLine()->text(), QStringLiteral("16,000 / 16,000 characters"));
        QVERIFY(setDraft(panel, characters(11, 'b')));
        QVERIFY(!panel.addButton()->isEnabled());
        QCOMPARE(panel.totalLine()->text(), QStringLiteral("16,001 / 16,000 characters"));

        QVERIFY(setDraft(panel, characters(10, 'b')));
        // Changes the cart behind the panel's back: 15,991 + 10 is now one too many. The button
        // must follow the cart without any edit to the draft.
        addPasted(QStringLiteral("x"));
        QVERIFY(!panel.addButton()->isEnabled());
        // Called directly because a click on the disabled button would do nothing; this reaches
        // the refusal made when adding.
        panel.addDraft();
        QCOMPARE(panel.rejectionLine()->text(), QStringLiteral("Snippet would exceed the 16,000-character limit."));
        QVERIFY(!panel.draftEditor()->toPlainText().isEmpty());
    }

    // With 15,000 characters taken, 1,000 are left, so the file's text is clipped to 1,000 and the
    // row is tagged as truncated.
    void cutPdfSnippetRefusesAnOriginalThatDoesNotFit() {
        addPasted(characters(15000));
        const QStringList pages = {characters(1500, 'b') + QStringLiteral("\nPage 1 of 2"), characters(1000, 'c')};
        const auto added = m_cart->addFileSnippet(pages, QStringLiteral("long.pdf"));
        QCOMPARE(added.kind, ContextCart::FileSnippetAddResult::Kind::clipped);
        ContextCartPanel panel(*m_cart, std::nullopt);
        QCOMPARE(panel.rows().size(), 2);
        SnippetRow* row = panel.rows().last();
        QCOMPARE(row->sourceLine()->text(), QStringLiteral("long.pdf"));
        QCOMPARE(row->characters()->text(), QStringLiteral("1,000 chars"));
        QVERIFY(!row->truncatedTag()->isHidden());
        // The caption counts the text before clipping. The pages have 1,512 and 1,000 characters,
        // which leaves 2 of the 2,514 for joining them; cleaned, they have 1,500 and 1,000, which
        // leaves 1 of the 2,501.
        QCOMPARE(row->cleanupCaption()->text(), QStringLiteral("Cleaned: 2,514 \u2192 2,501 chars"));
        QCOMPARE(row->switchButton()->text(), QStringLiteral("Use original"));

        // A copy taken before the click, so the comparison at the end shows that the refused
        // switch left the snippet as it was.
        const Snippet before = m_session->contextCart().last();
        QTest::mouseClick(row->switchButton(), Qt::LeftButton);
        QCOMPARE(panel.rejectionLine()->text(),
                 QStringLiteral("The original doesn't fit in the 16,000-character cart."));
        QCOMPARE(m_session->contextCart().last(), before);
    }

    void switchToOriginalAndBack() {
        addPasted(paperwork);
        ContextCartPanel panel(*m_cart, std::nullopt);
        QTest::mouseClick(panel.rows().first()->switchButton(), Qt::LeftButton);
        QCOMPARE(m_session->contextCart().first().body, paperwork);
        // The row is looked up again after each click, so the test does not depend on a row object
        // outliving a change to the cart.
        SnippetRow* row = panel.rows().first();
        QCOMPARE(row->switchButton()->text(), QStringLiteral("Use cleaned"));
        QCOMPARE(row->cleanupCaption()->text(),
                 QStringLiteral("Original, %1 chars (cleanup off)").arg(paperwork.size()));
        QVERIFY(panel.rejectionLine()->isHidden());

        // Going back must restore the same 35 characters, so switching the clean-up off does not
        // lose the cleaned text.
        QTest::mouseClick(row->switchButton(), Qt::LeftButton);
        QCOMPARE(m_session->contextCart().first().body, paperworkCleaned);
        QCOMPARE(panel.rows().first()->switchButton()->text(), QStringLiteral("Use original"));
        QVERIFY(panel.rows().first()->truncatedTag()->isHidden());
    }

    void sourceLineNamesTheFileOrItsKind() {
        // An empty file name is allowed; the row then falls back to the kind, "PDF".
        QCOMPARE(m_cart->addFileSnippet({QStringLiteral("Scanned letter text")}, QString()).kind,
                 ContextCart::FileSnippetAddResult::Kind::added);
        EvidencePaper paper;
        paper.index = 1;
        paper.title = QStringLiteral("Statins in older adults");
        QCOMPARE(m_cart->addEvidenceSnippet({paper}, QStringLiteral("statins")).kind,
                 ContextCart::EvidenceSnippetAddResult::Kind::added);
        QCOMPARE(m_cart->addFileSnippet({QStringLiteral("Letter")}, QStringLiteral("<b>scan</b>.pdf")).kind,
                 ContextCart::FileSnippetAddResult::Kind::added);
        const QString longName = QStringLiteral("<i>Referral</i> from the community cardiology clinic about the "
                                                "palpitations and the Holter monitor results, March.pdf");
        // Paperwork in it: the row's switch between the cleaned and the original text narrows its name's line.
        QCOMPARE(m_cart->addFileSnippet({paperwork}, longName).kind, ContextCart::FileSnippetAddResult::Kind::added);
        ContextCartPanel panel(*m_cart, std::nullopt);
        // Shown for real, because whether a name is cut depends on the width its line gets from
        // the layout.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.rows().at(0)->sourceLine()->text(), QStringLiteral("PDF"));
        QCOMPARE(panel.rows().at(1)->sourceLine()->text(), QStringLiteral("Evidence: statins"));
        // A file name is outside text: shown as written, never as markup.
        QLabel* markup = panel.rows().at(2)->sourceLine();
        QCOMPARE(markup->text(), QStringLiteral("<b>scan</b>.pdf"));
        QCOMPARE(markup->textFormat(), Qt::PlainText);

        // A name longer than its line is cut in the middle, so its start and its extension show, and the whole
        // name is the tooltip, escaped.
        QVERIFY(panel.rows().at(3)->switchButton());
        QLabel* cut = panel.rows().at(3)->sourceLine();
        QVERIFY2(cut->text().contains(QChar(0x2026)), qPrintable(cut->text()));
        QVERIFY2(cut->text().startsWith(QStringLiteral("<i>Re")), qPrintable(cut->text()));
        QVERIFY(cut->text().endsWith(QStringLiteral(".pdf")));
        // Measured in the label's own font, so the cut text has to fit the line and not merely
        // contain an ellipsis.
        QVERIFY(cut->fontMetrics().horizontalAdvance(cut->text()) <= cut->contentsRect().width());
        QCOMPARE(cut->textFormat(), Qt::PlainText);
        // The <qt> wrapper makes the tooltip rich text, and so the name inside must be escaped for
        // its <i> to appear as typed.
        QCOMPARE(cut->toolTip(), QStringLiteral("<qt>") + longName.toHtmlEscaped() + QStringLiteral("</qt>"));
    }

    // Both texts are 40 repeats on a single line, so the line count comes from wrapping alone:
    // pasted text is held to three lines, PDF text to two. Wrapping needs a laid-out width, hence
    // the shown window.
    void bodiesAreClampedByKind() {
        addPasted(QStringList(40, QStringLiteral("pasted words")).join(' '));
        QCOMPARE(
            m_cart->addFileSnippet({QStringList(40, QStringLiteral("pdf words")).join(' ')}, QStringLiteral("a.pdf"))
                .kind,
            ContextCart::FileSnippetAddResult::Kind::added);
        ContextCartPanel panel(*m_cart, std::nullopt);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QStringList pasted = panel.rows().at(0)->body()->visibleLines();
        const QStringList pdf = panel.rows().at(1)->body()->visibleLines();
        QCOMPARE(pasted.size(), 3);
        QCOMPARE(pdf.size(), 2);
        QVERIFY(pasted.last().endsWith(QStringLiteral("\u2026")));
        QVERIFY(pdf.last().endsWith(QStringLiteral("\u2026")));
    }

    void noticeShowsUntilDismissed() {
        ContextCartPanel panel(*m_cart, QStringLiteral("Cancelled importing scan.pdf."));
        QSignalSpy dismissed(&panel, &ContextCartPanel::fileNoticeDismissed);
        QVERIFY(!panel.noticeBanner()->isHidden());
        QCOMPARE(panel.noticeText()->text(), QStringLiteral("Cancelled importing scan.pdf."));
        // The click goes to the notice's text, which dismisses the banner itself; the signal must
        // follow exactly once.
        QTest::mouseClick(panel.noticeText(), Qt::LeftButton);
        QVERIFY(panel.noticeBanner()->isHidden());
        QCOMPARE(dismissed.size(), 1);
    }

    void removeKeepsMessagesAndResetClearsTheRejection() {
        for (int i = 0; i < ContextCart::cartSnippetLimit; ++i)
            addPasted(QStringLiteral("note %1").arg(i));
        ContextCartPanel panel(*m_cart, std::nullopt);
        QVERIFY(setDraft(panel, QStringLiteral("sixth")));
        panel.addDraft();
        QVERIFY(!panel.rejectionLine()->isHidden());

        QTest::mouseClick(panel.rows().first()->removeButton(), Qt::LeftButton);
        QCOMPARE(m_session->contextCart().size(), ContextCart::cartSnippetLimit - 1);
        QCOMPARE(panel.rows().size(), ContextCart::cartSnippetLimit - 1);
        // Removing a snippet makes room but does not take back the earlier message; only the reset
        // below clears it.
        QVERIFY(!panel.rejectionLine()->isHidden());
        // Four notes are left, 24 characters, so the waiting draft of 5 fits both limits again,
        // without being edited.
        QVERIFY(panel.addButton()->isEnabled());

        QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
        QVERIFY(m_session->contextCart().isEmpty());
        QVERIFY(panel.rejectionLine()->isHidden());
        QVERIFY(!panel.resetButton()->isEnabled());
        QVERIFY(!panel.emptyState()->isHidden());
        // Reset empties the cart, not the editor: the unsent draft survives.
        QCOMPARE(panel.draftEditor()->toPlainText(), QStringLiteral("sixth"));
    }

    // The panel only emits a request, once per click; nothing is imported and the cart plays no
    // part.
    void pdfButtonAsksTheWorkspaceForAnImport() {
        ContextCartPanel panel(*m_cart, std::nullopt);
        QSignalSpy asked(&panel, &ContextCartPanel::importPdfRequested);
        QTest::mouseClick(panel.pdfButton(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QVERIFY(panel.pdfButton()->toolTip().contains(QStringLiteral("scanned pages")));
        QVERIFY(!panel.pdfButton()->toolTip().contains(QStringLiteral("coming later")));
    }

    void pdfButtonWaitsWhileAnImportRuns() {
        ContextCartPanel panel(*m_cart, std::nullopt);
        // The status is set on the session, not on the panel, and the button must follow at once,
        // both when the text appears and when nullopt ends the import.
        m_session->setPdfImportStatus(QStringLiteral("Extracting text from referral.pdf\u2026"));
        QVERIFY(!panel.pdfButton()->isEnabled());
        QVERIFY(panel.pdfButton()->toolTip().contains(QStringLiteral("being imported")));
        m_session->setPdfImportStatus(std::nullopt);
        QVERIFY(panel.pdfButton()->isEnabled());
    }
};

// Widgets need a full application object, which this macro creates before running the tests. The
// .moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestContextCartPanel)
#include "TestContextCartPanel.moc"
