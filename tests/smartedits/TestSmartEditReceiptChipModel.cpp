// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditReceiptChipModel.h"
#include "support/SmartEditFixture.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::smartedit;

// Checks how a receipt of smart edits is turned into a chip with a state, a caption and a symbol,
// and how an entry's changes become lines of text. The helpers build receipts from counts of
// applied, unmatched, asked and undone edits, so a table row reads as the situation it stands for.
// The chip model is given nothing but the receipt and has to derive its state from that.
Q_DECLARE_METATYPE(vantrel::SmartEditReceipt)
Q_DECLARE_METATYPE(vantrel::SmartEditReceiptChipModel::State)

namespace {

using State = SmartEditReceiptChipModel::State;
using Line = SmartEditReceiptChipModel::ChangeLine;

SmartEdit ruleEdit(const QString& name) {
    SmartEdit edit;
    edit.id = QUuid::createUuid();
    edit.name = name;
    edit.tier = SmartEditTier::deterministic;
    edit.rule = DeterministicRule{LiteralMatcher{name}, DeleteSpanAction{}, std::nullopt};
    return edit;
}

SmartEditReceiptEntry entryFor(const SmartEdit& edit, int changes = 1) {
    return {QUuid::createUuid(), edit.id, edit.name,
            QList<SmartEditChange>(changes, SmartEditChange{edit.name, QString(), std::nullopt}), false};
}

/// A receipt whose chain holds `applied` (each with an entry) and `unmatched` (without).
SmartEditReceipt receipt(int applied, int unmatched, QStringList directives = {}, int undone = 0) {
    SmartEditReceipt made;
    for (int i = 0; i < applied; ++i) {
        made.chain.append(ruleEdit(QStringLiteral("applied %1").arg(i)));
        made.entries.append(entryFor(made.chain.last()));
        // Undoing keeps the entry and adds the edit's id to revertedIds; with 3 applied and 2
        // undone, three entries remain and one still counts.
        if (i < undone)
            made.revertedIds.insert(made.chain.last().id);
    }
    // These edits are in the chain but have no entry, which is how a receipt shows a rule that
    // found nothing.
    for (int i = 0; i < unmatched; ++i)
        made.chain.append(ruleEdit(QStringLiteral("unmatched %1").arg(i)));
    // A directive is in the chain without an entry too, yet must not count as unmatched: two
    // unmatched rules and “Brief” make a chain of three, but the caption says 2.
    for (const QString& name : directives)
        made.chain.append(test::directiveEdit(name, QStringLiteral("Be brief.")));
    made.directiveNames = directives;
    return made;
}

} // namespace

class TestSmartEditReceiptChipModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stateCaptionAndSymbol_data() {
        QTest::addColumn<SmartEditReceipt>("receipt");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("one applied") << receipt(1, 0) << State::applied << "1 SmartEdit applied"
                                     << "wand.and.stars";
        QTest::newRow("three applied") << receipt(3, 1) << State::applied << "3 SmartEdits applied"
                                       << "wand.and.stars";
        QTest::newRow("applied and asked: counts the applied")
            << receipt(2, 0, {"Brief"}) << State::applied << "2 SmartEdits applied"
            << "wand.and.stars";
        QTest::newRow("undone entries leave the count")
            << receipt(3, 0, {}, 2) << State::applied << "1 SmartEdit applied"
            << "wand.and.stars";
        // Rules that found nothing take precedence over directives that were merely asked; the
        // rows with the asked state have no such rules.
        QTest::newRow("two found nothing")
            << receipt(0, 2, {"Brief"}) << State::nothingMatched << "2 SmartEdits — nothing matched"
            << "exclamationmark.triangle";
        QTest::newRow("one found nothing") << receipt(0, 1) << State::nothingMatched << "1 SmartEdit — nothing matched"
                                           << "exclamationmark.triangle";
        QTest::newRow("only asked") << receipt(0, 0, {"Brief"}) << State::asked << "1 SmartEdit asked, not enforced"
                                    << "text.bubble";
        QTest::newRow("two asked") << receipt(0, 0, {"Brief", "Units"}) << State::asked
                                   << "2 SmartEdits asked, not enforced"
                                   << "text.bubble";
        // Entries exist here, so the result is not “nothing matched”: with both applied edits
        // reverted, the caption counts the 2 undone ones.
        QTest::newRow("every applied edit undone") << receipt(2, 0, {}, 2) << State::allUndone << "2 SmartEdits undone"
                                                   << "text.bubble";
        QTest::newRow("the one applied edit undone") << receipt(1, 0, {}, 1) << State::allUndone << "1 SmartEdit undone"
                                                     << "text.bubble";
    }
    void stateCaptionAndSymbol() {
        // The fetched variable hides the receipt() helper inside this body.
        QFETCH(SmartEditReceipt, receipt);
        QFETCH(State, state);
        QFETCH(QString, caption);
        QFETCH(QString, symbol);
        const SmartEditReceiptChipModel model(receipt);
        QCOMPARE(model.state(), state);
        QCOMPARE(model.caption(), caption);
        QCOMPARE(model.symbolName(), symbol);
    }

    void anEntryShowsItsFirstFourChanges() {
        SmartEditReceiptEntry entry;
        // Texts are shown trimmed, so “ Kg ” becomes “Kg”. An empty new text marks a deletion, the
        // true in the second line; the two spaces in the last change trim to nothing as well, but
        // its flag stays false since the stored text is not empty. A change without either text
        // shows its label instead.
        entry.changes = {{QStringLiteral(" Kg "), QStringLiteral("kg"), std::nullopt},
                         {QStringLiteral("Patient denies"), QString(), std::nullopt},
                         {QString(), QString(), QStringLiteral("Collapsed blank lines")},
                         {QStringLiteral("a"), QStringLiteral("  "), std::nullopt}};
        QCOMPARE(SmartEditReceiptChipModel::changeLines(entry),
                 (QList<Line>{{QStringLiteral("Kg → kg"), false},
                              {QStringLiteral("Patient denies"), true},
                              {QStringLiteral("Collapsed blank lines"), false},
                              {QStringLiteral("a"), false}}));
        QCOMPARE(SmartEditReceiptChipModel::moreChanges(entry), std::nullopt);

        // Four changes fit exactly and need no remainder; with three more there are seven, of
        // which four are listed and “+ 3 more” stands for the rest.
        entry.changes += QList<SmartEditChange>(3, SmartEditChange{QStringLiteral("x"), QString(), std::nullopt});
        QCOMPARE(SmartEditReceiptChipModel::changeLines(entry).size(), 4);
        QCOMPARE(SmartEditReceiptChipModel::moreChanges(entry), QStringLiteral("+ 3 more"));
    }
};

QTEST_GUILESS_MAIN(TestSmartEditReceiptChipModel)
#include "TestSmartEditReceiptChipModel.moc"
