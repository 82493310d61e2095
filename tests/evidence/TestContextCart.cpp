// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "evidence/ContextCart.h"
#include "session/SessionStore.h"
#include "support/PrintedLines.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using AddKind = ContextCart::SnippetAddResult::Kind;
using FileKind = ContextCart::FileSnippetAddResult::Kind;
using EvidenceKind = ContextCart::EvidenceSnippetAddResult::Kind;

namespace {

// Everything but index, title and url is fixed, so the papers in a test differ only in those.
EvidencePaper paper(qint64 index, const QString& title) {
    EvidencePaper result;
    result.index = index;
    result.title = title;
    result.url = QStringLiteral("https://e.org/%1").arg(index);
    result.authors = QStringLiteral("Author A");
    result.journal = QStringLiteral("Journal X");
    result.year = 2021;
    return result;
}

/// A cart holding `snippets` pasted snippets of `characters` characters in all.
void fillCart(ContextCart& cart, int snippets, int characters) {
    // With no snippets the loop does not run, so the division by `snippets` is never reached.
    // Otherwise `characters` must be at least `snippets`, or some snippet would be blank and
    // refused as empty.
    for (int i = 0; i < snippets; ++i) {
        // The first snippet takes the remainder, so the shares add up exactly: 16 characters over
        // 3 snippets give 6, 5 and 5.
        const int share = characters / snippets + (i == 0 ? characters % snippets : 0);
        // A run of one letter holds nothing the clean-up removes, so the cart's total stays at the
        // number asked for.
        QCOMPARE(cart.addSnippet(QString(share, QLatin1Char('a'))).kind, AddKind::added);
    }
}

} // namespace

// Lets the test tables carry these results in their columns and QFETCH read them back.
Q_DECLARE_METATYPE(ContextCart::FileSnippetAddResult)
Q_DECLARE_METATYPE(ContextCart::EvidenceSnippetAddResult)

class TestContextCart : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // Takes its path from m_folder, which therefore has to be declared, and so constructed, before
    // it.
    Settings m_settings{m_folder.filePath(QStringLiteral("settings.ini"))};
    // Stands still until a test advances it, so time stamps can be compared with now() exactly.
    ManualClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC)};
    // Optional so that init() can make a new one for each test and cleanup() can end it.
    std::optional<test::PrintedLines> m_printed;

    // The message of the newest event, or an empty string when there is none, as last() must not
    // be called on an empty list.
    QString lastLog(const SessionStore& session) const {
        return session.debugEvents().isEmpty() ? QString() : session.debugEvents().last().message;
    }

private Q_SLOTS:
    void init() { m_printed.emplace(); }

    void cleanup() { m_printed.reset(); }

    // The limits are five snippets and 16000 characters. Rows that break two rules at once fix the
    // order of the checks: a blank paste into a full cart is reported as empty, not as full. A row
    // that expects `added` must bring the cart to exactly 16000, because the test compares the
    // total with that number.
    void pasteIsCheckedInOrder_data() {
        QTest::addColumn<int>("snippetsBefore");
        QTest::addColumn<int>("charactersBefore");
        QTest::addColumn<QString>("paste");
        QTest::addColumn<int>("kind");
        QTest::newRow("blank") << 0 << 0 << " \n\t" << int(AddKind::empty);
        // The paste has visible characters, but the clean-up removes both lines; emptiness is
        // judged on what is left.
        QTest::newRow("only page furniture") << 0 << 0 << "Page 2 of 3\n-----" << int(AddKind::empty);
        QTest::newRow("blank into a full cart") << 5 << 10 << "  " << int(AddKind::empty);
        QTest::newRow("full cart") << 5 << 10 << "text" << int(AddKind::cartFull);
        // 15990 + 10 = 16000: the limit itself still fits, and the next row goes one past it. A
        // paste that is too long is refused whole, where a file would be cut.
        QTest::newRow("exactly at the budget") << 1 << 15990 << QString(10, QLatin1Char('x')) << int(AddKind::added);
        QTest::newRow("one past the budget")
            << 1 << 15990 << QString(11, QLatin1Char('x')) << int(AddKind::exceedsLimit);
        QTest::newRow("emoji count once each")
            << 1 << 15990 << QString(QStringLiteral("😀")).repeated(10) << int(AddKind::added);
    }

    void pasteIsCheckedInOrder() {
        QFETCH(int, snippetsBefore);
        QFETCH(int, charactersBefore);
        QFETCH(QString, paste);
        QFETCH(int, kind);
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        fillCart(cart, snippetsBefore, charactersBefore);
        // Taken before the add, so that a refusal can be shown to leave both the cart and the log
        // as they were.
        const QList<Snippet> before = session.contextCart();
        const qsizetype logged = session.debugEvents().size();

        const ContextCart::SnippetAddResult result = cart.addSnippet(paste);
        QCOMPARE(int(result.kind), kind);
        if (result.kind == AddKind::added) {
            QCOMPARE(session.contextCart().size(), before.size() + 1);
            // Holds for each row that is added, since 15990 characters are in the cart and 10 come
            // in; the ten emoji take 20 UTF-16 units, so counting units would give 16010.
            QCOMPARE(cart.contextCartTotalCharacters(), 16000);
        } else {
            QCOMPARE(session.contextCart(), before);
            QCOMPARE(session.debugEvents().size(), logged);
        }
    }

    // The expected order is nothing to add, cart full, no characters left, and only then a cut or
    // a full add. The numbers in a result are the characters kept, those dropped by the cut, and
    // those removed by the clean-up.
    void fileAddIsCheckedInOrder_data() {
        QTest::addColumn<int>("snippetsBefore");
        QTest::addColumn<int>("charactersBefore");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<ContextCart::FileSnippetAddResult>("result");
        QTest::addColumn<QString>("body");
        using Result = ContextCart::FileSnippetAddResult;
        const QString doctor = QStringLiteral("👩‍⚕️"); // one character of five code points
        QTest::newRow("blank pages") << 0 << 0 << QStringList{QStringLiteral(" "), QStringLiteral("\n\t")}
                                     << Result{FileKind::nothingToAdd} << QString();
        QTest::newRow("only page furniture")
            << 0 << 0 << QStringList{QStringLiteral("Page 1 of 2"), QStringLiteral("-----")}
            << Result{FileKind::nothingToAdd} << QString();
        // Breaks two rules at once: the blank text is reported before the full cart.
        QTest::newRow("blank into a full cart")
            << 5 << 10 << QStringList{QStringLiteral("  ")} << Result{FileKind::nothingToAdd} << QString();
        QTest::newRow("full cart") << 5 << 10 << QStringList{QStringLiteral("Seen today.")}
                                   << Result{FileKind::cartFull} << QString();
        // Both limits are reached here, and the number of snippets is the one reported.
        QTest::newRow("full cart before the budget")
            << 5 << 16000 << QStringList{QStringLiteral("Seen today.")} << Result{FileKind::cartFull} << QString();
        // With no room at all the file is refused; clipping needs at least one character of room,
        // as in the next row.
        QTest::newRow("budget used up") << 1 << 16000 << QStringList{QStringLiteral("Seen today.")}
                                        << Result{FileKind::atCharacterLimit} << QString();
        // "Seen today." has 11 characters: one is kept and 10 are dropped.
        QTest::newRow("one character left") << 1 << 15999 << QStringList{QStringLiteral("Seen today.")}
                                            << Result{FileKind::clipped, 1, 10, 0} << QStringLiteral("S");
        // The emoji counts as one character, so it fills the one place left and the 7 characters
        // of " review" are dropped. A cut by UTF-16 units would split it and leave a broken
        // symbol.
        QTest::newRow("one character left, cut between graphemes")
            << 1 << 15999 << QStringList{doctor + QStringLiteral(" review")} << Result{FileKind::clipped, 1, 7, 0}
            << doctor;
        // Pages are joined by a blank line: 4 + 2 + 2 = 8 characters, and 15992 + 8 = 16000.
        QTest::newRow("fits exactly") << 1 << 15992 << QStringList{QStringLiteral("Seen"), QStringLiteral("ok")}
                                      << Result{FileKind::added} << QStringLiteral("Seen\n\nok");
    }

    void fileAddIsCheckedInOrder() {
        QFETCH(int, snippetsBefore);
        QFETCH(int, charactersBefore);
        QFETCH(QStringList, pages);
        QFETCH(ContextCart::FileSnippetAddResult, result);
        QFETCH(QString, body);
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        fillCart(cart, snippetsBefore, charactersBefore);
        const QList<Snippet> before = session.contextCart();
        const qsizetype logged = session.debugEvents().size();

        // Compares the whole result, so the kept, dropped and removed counts are checked together
        // with the kind.
        QCOMPARE(cart.addFileSnippet(pages, QStringLiteral("letter.pdf")), result);
        if (result.kind == FileKind::added || result.kind == FileKind::clipped) {
            QCOMPARE(session.contextCart().size(), before.size() + 1);
            QCOMPARE(session.contextCart().last().body, body);
            // The flag is set for a cut file and only then, so a file that fits exactly is not
            // marked.
            QCOMPARE(session.contextCart().last().truncated, result.kind == FileKind::clipped);
            // A row that stores something must end at exactly 16000: a clipped file fills the room
            // left, and the row that fits is sized to do so.
            QCOMPARE(cart.contextCartTotalCharacters(), 16000);
        } else {
            QCOMPARE(session.contextCart(), before);
            QCOMPARE(session.debugEvents().size(), logged);
        }
    }

    void evidenceAddIsCheckedInOrder_data() {
        QTest::addColumn<int>("snippetsBefore");
        QTest::addColumn<int>("charactersBefore");
        QTest::addColumn<int>("papers");
        QTest::addColumn<ContextCart::EvidenceSnippetAddResult>("result");
        using Result = ContextCart::EvidenceSnippetAddResult;
        // Both limits are reached as well, which shows that an empty list is noticed before either
        // of them.
        QTest::newRow("no papers") << 5 << 16000 << 0 << Result{EvidenceKind::nothingToAdd};
        // Only the number of snippets stands in the way here: 10 characters are used, so there is
        // plenty of room for text.
        QTest::newRow("full cart") << 5 << 10 << 1 << Result{EvidenceKind::cartFull};
        QTest::newRow("budget used up") << 1 << 16000 << 1 << Result{EvidenceKind::atCharacterLimit};
        // "Evidence for: q" is 15 characters; 30 left keep it, the line break and the start of the first paper.
        QTest::newRow("cut keeps the start") << 1 << 15970 << 3 << Result{EvidenceKind::clipped, 30, -1};
        QTest::newRow("room for all") << 0 << 0 << 3 << Result{EvidenceKind::added};
    }

    void evidenceAddIsCheckedInOrder() {
        QFETCH(int, snippetsBefore);
        QFETCH(int, charactersBefore);
        QFETCH(int, papers);
        QFETCH(ContextCart::EvidenceSnippetAddResult, result);
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        fillCart(cart, snippetsBefore, charactersBefore);
        QList<EvidencePaper> list;
        // Counts from 1, so the papers' own indexes match the numbers they get in the list.
        for (int i = 1; i <= papers; ++i)
            list.append(paper(i, QStringLiteral("Trial %1").arg(i)));
        // Builds the expected list from citation() itself, so the test fixes the numbering and
        // line breaks but not the citation's format.
        QStringList lines;
        for (int i = 0; i < papers; ++i)
            lines.append(QString::number(i + 1) + QStringLiteral(". ") + list.at(i).citation());
        const QString whole = QStringLiteral("Evidence for: q\n") + lines.join(QLatin1Char('\n'));
        if (result.droppedCharacters < 0) // the table leaves the dropped count to the text's length
            result.droppedCharacters = whole.size() - result.keptCharacters;
        const QList<Snippet> before = session.contextCart();
        const qsizetype logged = session.debugEvents().size();

        QCOMPARE(cart.addEvidenceSnippet(list, QStringLiteral("q")), result);
        if (result.kind == EvidenceKind::added || result.kind == EvidenceKind::clipped) {
            const Snippet& added = session.contextCart().last();
            QCOMPARE(added.body,
                     whole.left(result.kind == EvidenceKind::clipped ? result.keptCharacters : whole.size()));
            QCOMPARE(added.truncated, result.kind == EvidenceKind::clipped);
            // The count in the log is taken after the add: a cart that held one snippet reports
            // 2/5.
            QCOMPARE(lastLog(session), QStringLiteral("Context cart: added %1 citation(s)%2 (%3/5)")
                                           .arg(papers)
                                           .arg(added.truncated ? QStringLiteral(" (truncated)") : QString())
                                           .arg(before.size() + 1));
        } else {
            // A refused add must leave no trace, neither in the cart nor in the log.
            QCOMPARE(session.contextCart(), before);
            QCOMPARE(session.debugEvents().size(), logged);
        }
    }

    void unchangedPasteHasNoCleanupRecord() {
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        // Four surrounding spaces are trimmed, but trimming does not count as clean-up: nothing is
        // reported as removed, there is no record, and the log gives 17 characters both before and
        // after.
        const ContextCart::SnippetAddResult result = cart.addSnippet(QStringLiteral("  Pathology: Hb 120  "));
        QCOMPARE(result, (ContextCart::SnippetAddResult{AddKind::added, 0}));
        const Snippet& snippet = session.contextCart().first();
        QCOMPARE(snippet.body, QStringLiteral("Pathology: Hb 120"));
        QVERIFY(!snippet.cleanup);
        QVERIFY(snippet.title.isEmpty());
        QCOMPARE(snippet.source, SnippetSource::pasted);
        QCOMPARE(snippet.sortOrder, 0);
        QVERIFY(snippet.enabled && !snippet.truncated && !snippet.description);
        // Equal because the manual clock does not move between the add and this comparison.
        QCOMPARE(snippet.createdAt, m_clock.now());
        QCOMPARE(lastLog(session), QStringLiteral("Context cart: added snippet (17 → 17 chars, 1/5)"));
    }

    void cleanedPasteKeepsBothTexts() {
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        // Three of the four lines go: the rule and the page number as page furniture, the
        // switchboard line as boilerplate. That is the split the log message gives.
        const QString paste = QStringLiteral("Hb 120\n-----\nPage 2 of 3\nPlease call our switchboard 02 9999");
        const ContextCart::SnippetAddResult result = cart.addSnippet(paste);
        QCOMPARE(result.kind, AddKind::added);
        // The line breaks in front of the removed lines count too: of 60 characters, the 6 of "Hb
        // 120" stay and 54 are removed.
        QCOMPARE(result.removedCharacters, qint64(paste.size() - 6));
        const Snippet& snippet = session.contextCart().first();
        QCOMPARE(snippet.body, QStringLiteral("Hb 120"));
        // The record holds the paste as it came in and the cleaned text, so that
        // switchSnippetText() can go from one to the other.
        QCOMPARE(snippet.cleanup, (std::optional<SnippetCleanup>(SnippetCleanup{paste, QStringLiteral("Hb 120")})));
        QCOMPARE(
            lastLog(session),
            QStringLiteral("Context cart: added snippet (%1 → 6 chars, removed boilerplate×1, page_furniture×2, 1/5)")
                .arg(paste.size()));
    }

    void draftCountIsWhatAnAddStores_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("the clean-up shortens it")
            << QStringLiteral("Hb 120\n-----\nPage 2 of 3\nPlease call our switchboard 02 9999") << true;
        // Trimming leaves 12 characters, with the emoji counted as one, and reports none as
        // removed.
        QTest::newRow("only trimmed") << QStringLiteral("  \nSeen today 😀  ") << false;
    }

    void draftCountIsWhatAnAddStores() {
        QFETCH(QString, draft);
        QFETCH(bool, shortened);
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        // Needs no cart, so a draft can be counted without storing anything.
        const ContextCart::DraftCount preview = ContextCart::countDraft(draft);
        const ContextCart::SnippetAddResult added = cart.addSnippet(draft);
        QCOMPARE(added.kind, AddKind::added);
        // The cart was empty, so its total is the length of this one snippet and can be compared
        // with the preview.
        QCOMPARE(preview, (ContextCart::DraftCount{cart.contextCartTotalCharacters(), added.removedCharacters}));
        QCOMPARE(preview.removed > 0, shortened);
    }

    void fileImportIsCutToTheRoom() {
        SessionStore session(m_settings, m_clock);
        // The third argument supplies the character limit; carts made without it in these tests
        // work with 16000.
        ContextCart cart(session, m_clock, [] { return 100; });
        // Joined by a blank line this is 150 + 2 + 98 = 250 characters. With a limit of 100, the
        // first 100 are kept and 150 are dropped, all within the first page's letters.
        const QStringList pages{QString(150, QLatin1Char('a')), QString(98, QLatin1Char('b'))};
        const ContextCart::FileSnippetAddResult result =
            cart.addFileSnippet(pages, QStringLiteral("Quellan referral.pdf"));
        // The add also passes the limit on to the session.
        QCOMPARE(session.contextCartMaxCharacters(), 100);
        QCOMPARE(result, (ContextCart::FileSnippetAddResult{FileKind::clipped, 100, 150, 0}));
        const Snippet& snippet = session.contextCart().first();
        QCOMPARE(snippet.body, QString(100, QLatin1Char('a')));
        QVERIFY(snippet.truncated);
        QCOMPARE(snippet.title, QStringLiteral("Quellan referral.pdf"));
        QCOMPARE(snippet.source, SnippetSource::pdf);
        // The cut alone makes no clean-up record; `truncated` is what marks it.
        QVERIFY(!snippet.cleanup);
        QCOMPARE(lastLog(session),
                 QStringLiteral(
                     "Context cart: added file \"Quellan referral.pdf\" (250 → 250 chars, 100 kept, truncated, 1/5)"));
        QVERIFY(m_printed->lines().isEmpty()); // the file name stays in the app

        // The cart now holds exactly 100 of 100 characters, so a file and an evidence list are
        // both refused instead of being clipped to nothing.
        QCOMPARE(cart.addFileSnippet({QStringLiteral("more")}, QStringLiteral("b.pdf")).kind,
                 FileKind::atCharacterLimit);
        QCOMPARE(cart.addEvidenceSnippet({paper(1, QStringLiteral("T"))}, QStringLiteral("q")).kind,
                 EvidenceKind::atCharacterLimit);
        QCOMPARE(session.contextCart().size(), 1);
    }

    void aFileNameWithMarkersIsLoggedAsItIs() {
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        // The name holds the same markers QString::arg() replaces. Put into the message by one
        // arg() call and followed by others, it would have its %1, %3 or %5 filled with a count.
        cart.addFileSnippet({QStringLiteral("Seen today.")}, QStringLiteral("scan %3 of %1 (100%5).pdf"));
        QCOMPARE(
            lastLog(session),
            QStringLiteral("Context cart: added file \"scan %3 of %1 (100%5).pdf\" (11 → 11 chars, 11 kept, 1/5)"));
    }

    void cleanedFileKeepsTheWholeTextInItsRecord() {
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock, [] { return 20; });
        const QString first(30, QLatin1Char('c'));
        const QString second(30, QLatin1Char('d'));
        // The page number sits on a line of its own at the end of the first page, where the
        // clean-up takes it out as page furniture.
        const ContextCart::FileSnippetAddResult result =
            cart.addFileSnippet({first + QStringLiteral("\n- 1 -"), second}, QStringLiteral("x.pdf"));
        // Joined: 30 + 6 + 2 + 30 = 68 characters; cleaned: 30 + 1 + 30 = 61, cut to 20.
        QCOMPARE(result, (ContextCart::FileSnippetAddResult{FileKind::clipped, 20, 41, 7}));
        const Snippet& snippet = session.contextCart().first();
        QCOMPARE(snippet.body, QString(20, QLatin1Char('c')));
        // Only the body is cut to 20 characters; the record keeps all 61 of the cleaned text.
        QCOMPARE(snippet.cleanup->cleaned, first + QStringLiteral("\n") + second);
        // The original includes the blank line that joins the pages. The 7 removed characters are
        // the 6 of the line break and "- 1 -", plus one of the two breaks between the pages.
        QCOMPARE(snippet.cleanup->original, first + QStringLiteral("\n- 1 -\n\n") + second);
        QCOMPARE(session.debugEvents().last().message,
                 QStringLiteral("Context cart: added file \"x.pdf\" (68 → 61 chars, removed page_furniture×1, 20 kept, "
                                "truncated, 1/5)"));
    }

    void evidenceBecomesANumberedList() {
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        // Refused even though the cart has room, and adds nothing: the snippet read below as the
        // first is the one from the next call.
        QCOMPARE(cart.addEvidenceSnippet({}, QStringLiteral("statins")).kind, EvidenceKind::nothingToAdd);
        const QList<EvidencePaper> papers{paper(1, QStringLiteral("Statins in older adults.")),
                                          paper(2, QStringLiteral("B"))};
        QCOMPARE(cart.addEvidenceSnippet(papers, QStringLiteral("statins")),
                 (ContextCart::EvidenceSnippetAddResult{EvidenceKind::added}));
        const Snippet& snippet = session.contextCart().first();
        // The title says "Evidence:" while the body opens with "Evidence for:", so the two texts
        // are built separately.
        QCOMPARE(snippet.title, QStringLiteral("Evidence: statins"));
        QCOMPARE(snippet.body, QStringLiteral("Evidence for: statins\n1. ") + papers.at(0).citation() +
                                   QStringLiteral("\n2. ") + papers.at(1).citation());
        QCOMPARE(snippet.source, SnippetSource::evidence);
        QCOMPARE(lastLog(session), QStringLiteral("Context cart: added 2 citation(s) (1/5)"));
    }

    void switchingRespectsTheBudget() {
        SessionStore session(m_settings, m_clock);
        int limit = 16000;
        // The limit is captured by reference, so each assignment to `limit` below takes effect at
        // the cart's next call without building a new cart.
        ContextCart cart(session, m_clock, [&limit] { return limit; });
        // The three rules are removed by the clean-up, which makes the original longer than the
        // cleaned text. The test needs that gap to set a limit only the original breaks.
        const QString paste = QStringLiteral("Line one of the letter\n-----\n-----\n-----\nLine two");
        cart.addSnippet(paste);
        // A copy, so it keeps the id and the first state of the snippet while the cart changes
        // below.
        const Snippet cleaned = session.contextCart().first();
        QVERIFY(cleaned.cleanup);
        // An id the cart does not hold is answered with false.
        QVERIFY(!cart.switchSnippetText(QUuid::createUuid(), true));

        // Moves time on, so that updatedAt can show whether a switch touched the snippet.
        m_clock.advanceMs(1000);
        limit = int(paste.size()) - 1; // the original no longer fits
        QVERIFY(!cart.switchSnippetText(cleaned.id, true));
        // A refused switch leaves the whole snippet alone, its time stamps included.
        QCOMPARE(session.contextCart().first(), cleaned);
        // The session learns the new limit even though the switch was refused.
        QCOMPARE(session.contextCartMaxCharacters(), limit);

        limit = 16000;
        // With room again the same call succeeds, so the refusal above came from the limit and
        // left nothing behind that blocks a retry.
        QVERIFY(cart.switchSnippetText(cleaned.id, true));
        QCOMPARE(session.contextCart().first().body, paste);
        QCOMPARE(session.contextCart().first().updatedAt, m_clock.now());
        QCOMPARE(lastLog(session),
                 QStringLiteral("Context cart: switched snippet to original (%1 chars)").arg(paste.size()));

        limit = 10; // less room than the cleaned text
        // Going back to the cleaned text is not refused for lack of room, as going to the original
        // is: the text is cut to the 10 characters allowed and marked as truncated.
        QVERIFY(cart.switchSnippetText(cleaned.id, false));
        QCOMPARE(session.contextCart().first().body, cleaned.body.left(10));
        QVERIFY(session.contextCart().first().truncated);

        cart.addSnippet(QStringLiteral("plain")); // no clean-up record
        QVERIFY(!cart.switchSnippetText(session.contextCart().last().id, true));
    }

    void removeAndReset() {
        SessionStore session(m_settings, m_clock);
        ContextCart cart(session, m_clock);
        // Gives the first reset something to clear, although the cart itself is still empty.
        session.setPatient(PatientIdentity{QStringLiteral("Anna"), {}, {}, {}});
        cart.resetContextCart();
        QVERIFY(!session.patient());
        // Resetting an empty cart clears the patient but writes no log entry; the entry at the end
        // of this test comes from a cart that held snippets.
        QVERIFY(session.debugEvents().isEmpty());

        cart.addSnippet(QStringLiteral("one"));
        cart.addSnippet(QStringLiteral("two"));
        // Starts after the two adds, so it counts only the changes announced from here on. The
        // slot ignores the session's other fields.
        int cartChanges = 0;
        connect(&session, &SessionStore::fieldChanged, this, [&cartChanges](SessionStore::Field field) {
            cartChanges += field == SessionStore::Field::contextCart ? 1 : 0;
        });
        // Removing an id the cart does not hold changes nothing, and is still announced as every removal is.
        cart.removeSnippet(QUuid::createUuid());
        QCOMPARE(session.contextCart().size(), 2);
        QCOMPARE(cartChanges, 1);
        QCOMPARE(lastLog(session), QStringLiteral("Context cart: removed snippet"));
        // Removes "one" and leaves "two"; the announcement count goes from 1 to 2, one for each
        // removal.
        cart.removeSnippet(session.contextCart().first().id);
        QCOMPARE(session.contextCart().size(), 1);
        QCOMPARE(cartChanges, 2);
        cart.addSnippet(QStringLiteral("three"));
        QCOMPARE(session.contextCart().last().sortOrder, 1); // not renumbered after the removal

        // The test keeps its own handle to the task, so it can still ask about it after the reset
        // has cancelled it through the session.
        const Task recipient = Task::start();
        session.setTask(SessionStore::Workflow::recipient, recipient);
        cart.resetContextCart();
        QVERIFY(session.contextCart().isEmpty());
        QVERIFY(recipient.isCancelled());
        QCOMPARE(lastLog(session), QStringLiteral("Context cart: reset"));
    }
};

// Runs on a core application without a GUI; that is enough as long as no test here creates a
// widget.
QTEST_GUILESS_MAIN(TestContextCart)
#include "TestContextCart.moc"
