// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditsListing.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::SmartEditsListing;

// Checks how saved SmartEdits are turned into what a list shows: groups by scope, flattened rows,
// short texts, usage statistics and a notice about the store. Edits and prompts go into groups,
// whose result then feeds rows, so the grouping order carries through to the final list. The text
// functions are checked on single values, and storeNotice on four optional messages that it ranks.
Q_DECLARE_METATYPE(std::optional<vantrel::SmartEditsListing::Statistics>)

namespace {

// A fixed UTC time keeps the creation order the same on every machine.
const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// createdAfter is in seconds from the fixed start and may be negative, which places an edit before
// the others. Each edit gets a new id, so equal names or positions never make two edits the same.
SmartEdit edit(const QString& name, SmartEditScope scope = SmartEditScope::global(), qint64 position = 0,
               int createdAfter = 0) {
    SmartEdit made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.scope = std::move(scope);
    made.position = position;
    made.createdAt = made.updatedAt = start.addSecs(createdAfter);
    return made;
}

PromptPreset prompt(const QString& id, const QString& title) {
    PromptPreset preset;
    preset.id = id;
    preset.title = title;
    return preset;
}

// Turns each group into one string such as "Alpha: a1", so a single comparison covers titles,
// members and both orders.
QStringList sections(const QList<ScopeGroup>& groups) {
    QStringList described;
    for (const ScopeGroup& group : groups) {
        QStringList names;
        for (const SmartEdit& member : group.edits)
            names.append(member.name);
        described.append(group.title + QStringLiteral(": ") + names.join(QLatin1Char(',')));
    }
    return described;
}

} // namespace

class TestSmartEditsListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void groupsAndTheirOrder() {
        // The prompts are out of title order, and one has no title. No prompt has the id "old",
        // which an edit below refers to.
        const QList<PromptPreset> prompts{
            prompt(QStringLiteral("z"), QStringLiteral("Zeta")), prompt(QStringLiteral("a"), QStringLiteral("Alpha")),
            prompt(QStringLiteral("l"), QStringLiteral("letters")), prompt(QStringLiteral("untitled"), QString())};
        // Input order differs from the expected order. The two edits at position 1 were created 10
        // seconds before and after the start, so only their creation time can separate them.
        const QList<SmartEdit> edits{edit(QStringLiteral("z1"), SmartEditScope::prompt(QStringLiteral("z"))),
                                     edit(QStringLiteral("g2"), SmartEditScope::global(), 2),
                                     edit(QStringLiteral("a1"), SmartEditScope::prompt(QStringLiteral("a"))),
                                     edit(QStringLiteral("g0"), SmartEditScope::global(), 0),
                                     edit(QStringLiteral("l1"), SmartEditScope::prompt(QStringLiteral("l"))),
                                     edit(QStringLiteral("gone"), SmartEditScope::prompt(QStringLiteral("old"))),
                                     edit(QStringLiteral("g1 newer"), SmartEditScope::global(), 1, 10),
                                     edit(QStringLiteral("g1 older"), SmartEditScope::global(), 1, -10),
                                     edit(QStringLiteral("u1"), SmartEditScope::prompt(QStringLiteral("untitled")))};
        // Titles compare by character code: capitals, then lower case; the section ids keep the prompt ids.
        const QList<ScopeGroup> grouped = groups(edits, prompts);
        // The global group comes first and the others follow by title: "Z" sorts before "l"
        // because capitals have lower codes. Edits sort by position, then by creation time. A
        // missing prompt shows its id with a note, and an untitled one shows its id alone.
        QCOMPARE(sections(grouped), (QStringList{"All prompts: g0,g1 older,g1 newer,g2", "Alpha: a1", "Zeta: z1",
                                                 "letters: l1", "old (deleted prompt): gone", "untitled: u1"}));
        QCOMPARE(grouped.first().id, QStringLiteral("global"));
        QCOMPARE(grouped.at(1).id, QStringLiteral("a"));

        // Four prompts but one edit give one group, so prompts without edits, and an empty global
        // scope, add no section.
        QCOMPARE(sections(groups({edit(QStringLiteral("a1"), SmartEditScope::prompt(QStringLiteral("a")))}, prompts)),
                 QStringList{QStringLiteral("Alpha: a1")});
        QVERIFY(groups({}, prompts).isEmpty());

        const QList<Row> flattened = rows(grouped);
        // Each group adds one heading row before its edits: 6 groups and 9 edits give 15 rows.
        QCOMPARE(flattened.size(), grouped.size() + edits.size());
        QCOMPARE(flattened.first().heading, QStringLiteral("All prompts"));
        QCOMPARE(flattened.at(1).edit->name, QStringLiteral("g0"));
    }

    void rowTexts() {
        // Only a count of one takes the singular; zero is plural.
        QCOMPARE(countText(0), QStringLiteral("0 SmartEdits"));
        QCOMPARE(countText(1), QStringLiteral("1 SmartEdit"));
        QCOMPARE(countText(3), QStringLiteral("3 SmartEdits"));

        SmartEdit unnamed = edit(QString());
        // The row shows a placeholder for an empty name, while the delete question keeps the empty
        // quotation marks.
        QCOMPARE(rowName(unnamed), QStringLiteral("(unnamed)"));
        QCOMPARE(deleteTitle(unnamed), QStringLiteral("Delete “”?"));
        QCOMPARE(deleteTitle(edit(QStringLiteral("Units"))), QStringLiteral("Delete “Units”?"));

        SmartEdit asked = edit(QStringLiteral("Brief"));
        asked.tier = SmartEditTier::deterministic;
        asked.directiveText = QStringLiteral("  Be brief. ");
        // The deterministic tier sends nothing to the model, so no line is shown even though text
        // is stored.
        QCOMPARE(directiveLine(asked), std::nullopt);
        asked.tier = SmartEditTier::both;
        // An active directive is shown trimmed. Once the edit is switched off, the stored spaces
        // come back.
        QCOMPARE(directiveLine(asked), QStringLiteral("Be brief."));
        asked.isEnabled = false; // no active directive: the stored text as it is
        QCOMPARE(directiveLine(asked), QStringLiteral("  Be brief. "));
        asked.directiveText.reset();
        QCOMPARE(directiveLine(asked), std::nullopt);

        QCOMPARE(tierBadge(SmartEditTier::directive), QStringLiteral("ASK THE MODEL"));
        QCOMPARE(tierBadge(SmartEditTier::deterministic), QStringLiteral("ALWAYS APPLY"));
        QCOMPARE(tierBadge(SmartEditTier::both), QStringLiteral("BOTH"));
    }

    void statisticsLine_data() {
        QTest::addColumn<qint64>("applied");
        QTest::addColumn<qint64>("undone");
        QTest::addColumn<std::optional<Statistics>>("line");
        // With both counts at zero there is no line at all, instead of one that reads "Applied
        // 0×".
        QTest::newRow("never used") << qint64(0) << qint64(0) << std::optional<Statistics>();
        // One undo is enough to show the line, even with nothing applied.
        QTest::newRow("undone only") << qint64(0) << qint64(1)
                                     << std::optional(Statistics{"Applied 0×", "· undone 1×", false, std::nullopt});
        QTest::newRow("applied only") << qint64(4) << qint64(0)
                                      << std::optional(Statistics{"Applied 4×", std::nullopt, false, std::nullopt});
        // This row and the next differ only in undos, 2 against 3, which fixes where the flag and
        // the advice begin.
        QTest::newRow("two undos: no advice")
            << qint64(5) << qint64(2) << std::optional(Statistics{"Applied 5×", "· undone 2×", false, std::nullopt});
        QTest::newRow("three undos: orange and advice")
            << qint64(5) << qint64(3)
            << std::optional(Statistics{"Applied 5×", "· undone 3×", true, "— consider switching this off"});
    }
    void statisticsLine() {
        QFETCH(qint64, applied);
        QFETCH(qint64, undone);
        QFETCH(std::optional<Statistics>, line);
        SmartEditStats stats;
        stats.appliedCount = applied;
        stats.revertedCount = undone;
        QCOMPARE(statistics(stats), line);
    }

    // Messages are passed in order of rank: unreadable, open elsewhere, not saved, opened from
    // backup. Each step below clears the highest one left, so the next must take over.
    void storeNoticeNamesTheWorstFailure() {
        const QString recovered = QStringLiteral("opened from the backup");
        const QString elsewhere = QStringLiteral("open in another window");
        QCOMPARE(storeNotice(std::nullopt, std::nullopt, std::nullopt, std::nullopt), std::nullopt);
        // All four are set, so only the rank can explain why the unreadable file is reported.
        const auto unreadable =
            storeNotice(QStringLiteral("the file is empty"), elsewhere, QStringLiteral("disk full"), recovered);
        QVERIFY(unreadable);
        QCOMPARE(unreadable->reason, QStringLiteral("the file is empty"));
        QCOMPARE(unreadable->status, QStringLiteral("Saved SmartEdits could not be opened"));
        QVERIFY(unreadable->offersRetry);
        const auto readOnly = storeNotice(std::nullopt, elsewhere, QStringLiteral("disk full"), recovered);
        QVERIFY(readOnly);
        QCOMPARE(readOnly->reason, elsewhere);
        QCOMPARE(readOnly->status, QStringLiteral("Saving paused in this window"));
        QVERIFY(readOnly->offersRetry);
        const auto unsaved = storeNotice(std::nullopt, std::nullopt, QStringLiteral("disk full"), recovered);
        QVERIFY(unsaved);
        QCOMPARE(unsaved->reason, QStringLiteral("disk full"));
        QCOMPARE(unsaved->status, QStringLiteral("Latest change not saved"));
        QVERIFY(unsaved->offersRetry);
        const auto fromBackup = storeNotice(std::nullopt, std::nullopt, std::nullopt, recovered);
        QVERIFY(fromBackup);
        // The recovery text goes into explanation and not reason, because this notice reports a
        // success.
        QCOMPARE(fromBackup->explanation, recovered);
        QCOMPARE(fromBackup->status, QStringLiteral("Opened from the backup copy"));
        QVERIFY(!fromBackup->offersRetry); // nothing failed: nothing to try again
    }
};

QTEST_GUILESS_MAIN(TestSmartEditsListing)
#include "TestSmartEditsListing.moc"
