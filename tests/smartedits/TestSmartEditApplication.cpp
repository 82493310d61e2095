// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditApplication.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

// Checks what saved edits do to a note: rules rewrite its text one after another, while directives
// become a section appended to the prompt. A receipt records the run, so that an edit can be
// undone, listed as unmatched or shown expanded later. The tests build edits with the small
// helpers, apply them to short notes and compare whole texts and entry names; those about receipts
// start from receiptFor. The tests share nothing but constants. The macro lets the tier enum stand
// in a data column, and it has to come at global scope before the first such column.
Q_DECLARE_METATYPE(vantrel::SmartEditTier)

namespace {

// A fixed creation time for every edit made here, so that order by age depends on what a test sets
// and not on the clock.
const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
// Repeats the heading of the prompt section word for word, so a change of its wording has to be
// made here too.
const QString heading = QStringLiteral("# Your saved corrections (apply these to this note)");

/// An enabled edit that replaces `from` by `to` and asks the model to `directive`.
SmartEdit edit(const QString& name, SmartEditTier tier, const QString& from, const QString& to,
               const std::optional<QString>& directive = std::nullopt) {
    // Position, enabled state and statistics keep their defaults; a test that depends on them sets
    // them afterwards.
    SmartEdit made;
    // Undo and the set of reverted edits go by this id, so each edit needs its own.
    made.id = QUuid::createUuid();
    made.name = name;
    made.tier = tier;
    made.rule = DeterministicRule{LiteralMatcher{from}, ReplaceAction{to}, true};
    made.directiveText = directive;
    made.createdAt = made.updatedAt = start;
    return made;
}

SmartEdit rule(const QString& name, const QString& from, const QString& to) {
    return edit(name, SmartEditTier::deterministic, from, to);
}

SmartEdit directive(const QString& name, const QString& text) {
    // Carries a rule all the same, which the directive tier must keep from running; "unused"
    // occurs in none of the notes.
    return edit(name, SmartEditTier::directive, QStringLiteral("unused"), QStringLiteral("unused"), text);
}

// Keeps the order of the entries, so a comparison also checks the order in which the rules ran.
QStringList entryNames(const QList<SmartEditReceiptEntry>& entries) {
    QStringList names;
    for (const SmartEditReceiptEntry& entry : entries)
        names.append(entry.name);
    return names;
}

/// What the enhance run files for `edits` over `source`.
SmartEditReceipt receiptFor(const QList<SmartEdit>& edits, const QString& source) {
    // undoSmartEdit is given only a receipt and an id, so the source text and the whole chain have
    // to be in the receipt. The chain includes disabled edits and those that found nothing, from
    // which unmatchedEdits makes its choice.
    const SmartEditsApplied applied = applySmartEdits(edits, source);
    SmartEditReceipt receipt;
    receipt.entries = applied.entries;
    receipt.directiveNames = smartEditDirectiveNames(edits);
    receipt.sourceText = source;
    receipt.appliedText = applied.text;
    receipt.chain = edits;
    return receipt;
}

} // namespace

class TestSmartEditApplication : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tierDecidesWhereAnEditActs_data() {
        QTest::addColumn<SmartEditTier>("tier");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("directiveText");
        QTest::addColumn<bool>("rewrites");
        QTest::addColumn<bool>("asks");
        QTest::newRow("directive with a rule only asks")
            << SmartEditTier::directive << true << "Say mmHg." << false << true;
        QTest::newRow("deterministic with directive text only rewrites")
            << SmartEditTier::deterministic << true << "Say mmHg." << true << false;
        QTest::newRow("both does both") << SmartEditTier::both << true << "Say mmHg." << true << true;
        QTest::newRow("disabled does neither") << SmartEditTier::both << false << "Say mmHg." << false << false;
        // A text of nothing but whitespace counts as no directive, in the names as well as in the
        // section, while the rule of the same edit still runs.
        QTest::newRow("blank directive is left out") << SmartEditTier::both << true << " \n\t" << true << false;
    }
    void tierDecidesWhereAnEditActs() {
        QFETCH(SmartEditTier, tier);
        QFETCH(bool, enabled);
        QFETCH(QString, directiveText);
        QFETCH(bool, rewrites);
        QFETCH(bool, asks);
        // One edit goes through every function that looks at the tier, so rewriting and asking
        // cannot drift apart between them.
        SmartEdit units =
            edit(QStringLiteral("Units"), tier, QStringLiteral("mm Hg"), QStringLiteral("mmHg"), directiveText);
        units.isEnabled = enabled;
        const QString note = QStringLiteral("BP 120/80 mm Hg.");

        const SmartEditsApplied applied = applySmartEdits({units}, note);
        QCOMPARE(applied.text, rewrites ? QStringLiteral("BP 120/80 mmHg.") : note);
        // The note has "mm Hg" once, so a rule that runs leaves one entry; one that does not run
        // leaves none.
        QCOMPARE(applied.entries.size(), rewrites ? 1 : 0);
        // Asks about more than the presence of a rule: every edit here has one, yet a directive or
        // a disabled edit must answer no.
        QCOMPARE(isRuleBearing(units), rewrites);
        QCOMPARE(smartEditDirectiveNames({units}), asks ? QStringList{QStringLiteral("Units")} : QStringList{});
        QCOMPARE(smartEditPromptSection({units}).isEmpty(), !asks);
    }

    // Each rule sees the text the one before it left: "b" → "c" finds something only after "a" → "ab" ran.
    void rulesRunByPositionThenCreation_data() {
        QTest::addColumn<qint64>("addBPosition");
        QTest::addColumn<qint64>("bToCPosition");
        QTest::addColumn<int>("addBCreatedAfter"); // seconds after the other; negative: before
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("entries");
        // Both edits are equally old, so position alone decides: "a" becomes "ab", then "ac".
        QTest::newRow("positions 1 and 2, given as 2, 1")
            << qint64(1) << qint64(2) << 0 << "ac" << QStringList{"addB", "bToC"};
        // Here bToC goes first, finds no "b" in "a" and gets no entry; addB then leaves "ab".
        QTest::newRow("positions 2 and 1") << qint64(2) << qint64(1) << 0 << "ab" << QStringList{"addB"};
        // addB is made five seconds before bToC, so it runs first and the result is "ac" again.
        QTest::newRow("equal positions, older first")
            << qint64(3) << qint64(3) << -5 << "ac" << QStringList{"addB", "bToC"};
        QTest::newRow("equal positions, newer second") << qint64(3) << qint64(3) << 5 << "ab" << QStringList{"addB"};
    }
    void rulesRunByPositionThenCreation() {
        QFETCH(qint64, addBPosition);
        QFETCH(qint64, bToCPosition);
        QFETCH(int, addBCreatedAfter);
        QFETCH(QString, expected);
        QFETCH(QStringList, entries);
        SmartEdit addB = rule(QStringLiteral("addB"), QStringLiteral("a"), QStringLiteral("ab"));
        addB.position = addBPosition;
        addB.createdAt = start.addSecs(addBCreatedAfter);
        SmartEdit bToC = rule(QStringLiteral("bToC"), QStringLiteral("b"), QStringLiteral("c"));
        bToC.position = bToCPosition;

        // The list names bToC first, so the rows that expect "ac" fail if the edits run in list
        // order.
        const SmartEditsApplied applied = applySmartEdits({bToC, addB}, QStringLiteral("a"));
        QCOMPARE(applied.text, expected);
        QCOMPARE(entryNames(applied.entries), entries);
    }

    void entriesCarryTheChangesAndFirstApplications() {
        SmartEdit fresh = rule(QStringLiteral("fresh"), QStringLiteral("Kg"), QStringLiteral("kg"));
        SmartEdit seasoned = rule(QStringLiteral("seasoned"), QStringLiteral("pt"), QStringLiteral("patient"));
        seasoned.position = 1;
        // Four earlier applications, so its entry must not count as a first one, unlike that of
        // the edit with untouched statistics.
        seasoned.stats.appliedCount = 4;
        // Matches nothing in the note and must therefore be missing from the entries.
        SmartEdit idle = rule(QStringLiteral("idle"), QStringLiteral("absent"), QStringLiteral("x"));
        const SmartEditsApplied applied =
            applySmartEdits({fresh, seasoned, idle}, QStringLiteral("pt weighs 70 Kg; pt is well; 3 Kg lost"));
        QCOMPARE(applied.text, QStringLiteral("patient weighs 70 kg; patient is well; 3 kg lost"));
        QCOMPARE(entryNames(applied.entries), (QStringList{"fresh", "seasoned"}));
        // Counts single replacements, not edits: "Kg" twice and "pt" twice make 4.
        QCOMPARE(applied.changeCount(), 4);
        const SmartEditReceiptEntry& first = applied.entries.first();
        QCOMPARE(first.smartEditId, fresh.id);
        QVERIFY(first.isFirstApplication);
        QVERIFY(!applied.entries.last().isFirstApplication);
        // Each match is listed on its own, so two equal replacements appear twice and are not
        // merged.
        QCOMPARE(first.changes, (QList<SmartEditChange>{{QStringLiteral("Kg"), QStringLiteral("kg"), std::nullopt},
                                                        {QStringLiteral("Kg"), QStringLiteral("kg"), std::nullopt}}));
        // An entry has an id of its own besides that of the edit it belongs to.
        QVERIFY(first.id != applied.entries.last().id);
    }

    void promptSectionListsTheActiveDirectives_data() {
        QTest::addColumn<QStringList>("directives");
        QTest::addColumn<QString>("section");
        // No directives give an empty section without a heading, so appending it leaves the prompt
        // as it was.
        QTest::newRow("none") << QStringList{} << QString();
        // Whitespace around the text is cut, or the line break inside it would leave a gap in the
        // list. The section brings its own blank line before the heading.
        QTest::newRow("one, trimmed") << QStringList{"  Write mmHg.\n"}
                                      << QStringLiteral("\n\n%1\n- Write mmHg.\n").arg(heading);
        QTest::newRow("two, in the order given")
            << QStringList{"No headings.", "Write mmHg."}
            << QStringLiteral("\n\n%1\n- No headings.\n- Write mmHg.\n").arg(heading);
    }
    void promptSectionListsTheActiveDirectives() {
        QFETCH(QStringList, directives);
        QFETCH(QString, section);
        QList<SmartEdit> edits;
        QStringList names;
        // With two directives the positions are 2 and 1, so sorting by position would swap the
        // lines; rules, in contrast, do run by position.
        for (int i = 0; i < directives.size(); ++i) {
            edits.append(directive(QStringLiteral("d%1").arg(i), directives[i]));
            // A later position first in the list: the section keeps the list's order.
            edits.last().position = directives.size() - i;
            names.append(edits.last().name);
        }
        QCOMPARE(smartEditPromptSection(edits), section);
        QCOMPARE(smartEditDirectiveNames(edits), names);
        const QString prompt = QStringLiteral("Write a note.");
        QCOMPARE(appendSmartEditSection(section, prompt), prompt + section);
    }

    void aPromptNeverCarriesTheSectionTwice() {
        const QString section = smartEditPromptSection({directive(QStringLiteral("d"), QStringLiteral("Write mmHg."))});
        const QString once = appendSmartEditSection(section, QStringLiteral("Write a note."));
        // Appending must be repeatable: a prompt that already has the section comes back
        // unchanged.
        QCOMPARE(appendSmartEditSection(section, once), once);
        // The heading alone decides. This prompt has it over a different list, and the section is
        // still not added.
        const QString ownHeading = QStringLiteral("Write a note.\n") + heading + QStringLiteral("\n- Be brief.");
        QCOMPARE(appendSmartEditSection(section, ownHeading), ownHeading);
    }

    void undoRecomputesFromTheSource() {
        const SmartEdit units = rule(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg"));
        SmartEdit patient = rule(QStringLiteral("Patient"), QStringLiteral("pt"), QStringLiteral("patient"));
        patient.position = 1;
        const QString source = QStringLiteral("pt BP 120/80 mm Hg");
        // Units has run before Patient, and both changed the text, so the receipt starts with two
        // entries.
        SmartEditReceipt receipt = receiptFor({units, patient}, source);
        QCOMPARE(receipt.appliedText, QStringLiteral("patient BP 120/80 mmHg"));

        // The other rule alone over the source, not a patch of the applied text.
        const SmartEditsApplied withoutUnits = undoSmartEdit(receipt, units.id);
        QCOMPARE(withoutUnits.text, QStringLiteral("patient BP 120/80 mm Hg"));
        QCOMPARE(entryNames(withoutUnits.entries), QStringList{QStringLiteral("Patient")});
        QCOMPARE(receipt.appliedText, QStringLiteral("patient BP 120/80 mmHg")); // undo leaves the receipt alone

        // undoSmartEdit only returns the new result. Its caller has to store the text and mark the
        // id as reverted, as done here, or the next undo would bring the first edit back.
        receipt.appliedText = withoutUnits.text;
        receipt.revertedIds.insert(units.id);
        QCOMPARE(entryNames(receipt.activeEntries()), QStringList{QStringLiteral("Patient")});
        // Reverting hides an entry from activeEntries but does not delete it from the receipt.
        QCOMPARE(receipt.entries.size(), 2);
        // A second undo keeps the first one undone.
        QCOMPARE(undoSmartEdit(receipt, patient.id).text, source);

        // Undoing the only rule leaves nothing to run, so the source comes back as it was.
        const SmartEditReceipt single = receiptFor({units}, source);
        QCOMPARE(undoSmartEdit(single, units.id).text, source);
    }

    void unmatchedEditsAreTheRulesThatFoundNothing() {
        const SmartEdit found = rule(QStringLiteral("found"), QStringLiteral("pt"), QStringLiteral("patient"));
        const SmartEdit missed = rule(QStringLiteral("missed"), QStringLiteral("absent"), QStringLiteral("x"));
        const SmartEdit asked = directive(QStringLiteral("asked"), QStringLiteral("Be brief."));
        SmartEdit off = rule(QStringLiteral("off"), QStringLiteral("absent"), QStringLiteral("x"));
        off.isEnabled = false;
        // One edit for each case: a match, a miss, a directive that never runs its rule, and a
        // disabled rule. Only the miss counts as unmatched.
        SmartEditReceipt receipt = receiptFor({found, missed, asked, off}, QStringLiteral("pt well"));
        QCOMPARE(entryNames(receipt.entries), QStringList{QStringLiteral("found")});
        QCOMPARE(receipt.unmatchedEdits(), QList<SmartEdit>{missed});
        // An undone edit still has its entry: it ran.
        receipt.revertedIds.insert(found.id);
        QCOMPARE(receipt.unmatchedEdits(), QList<SmartEdit>{missed});
    }

    void autoExpandOnlyForAFirstApplicationNotYetShown_data() {
        QTest::addColumn<qint64>("appliedBefore");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("undone");
        QTest::addColumn<bool>("expands");
        QTest::newRow("first application") << qint64(0) << false << false << true;
        QTest::newRow("shown once already") << qint64(0) << true << false << false;
        // Once its edit is undone, the receipt has no active first application left to show.
        QTest::newRow("first application undone") << qint64(0) << false << true << false;
        // Two earlier applications make this the third, so nothing is new to the user.
        QTest::newRow("applied before") << qint64(2) << false << false << false;
    }
    void autoExpandOnlyForAFirstApplicationNotYetShown() {
        QFETCH(qint64, appliedBefore);
        QFETCH(bool, shown);
        QFETCH(bool, undone);
        QFETCH(bool, expands);
        SmartEdit units = rule(QStringLiteral("Units"), QStringLiteral("mm Hg"), QStringLiteral("mmHg"));
        // Set before the receipt is made, because each entry records at that moment whether it is
        // a first application.
        units.stats.appliedCount = appliedBefore;
        SmartEditReceipt receipt = receiptFor({units}, QStringLiteral("120/80 mm Hg"));
        receipt.hasAutoExpanded = shown;
        if (undone)
            receipt.revertedIds.insert(units.id);
        QCOMPARE(receipt.shouldAutoExpand(), expands);
    }
};

// Makes a main with a QCoreApplication, which is enough for tests of plain text and needs no
// display.
QTEST_GUILESS_MAIN(TestSmartEditApplication)
#include "TestSmartEditApplication.moc"
