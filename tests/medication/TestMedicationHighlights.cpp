// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/MedicationHighlights.h"

#include <QTest>

using namespace vantrel;

namespace {

// A mention tagged as uncertain, with the optional last field left unset.
TaggedDrugMention uncertain(const QString& span) { return {span, TaggedMentionStatus::uncertain, std::nullopt}; }

// The detail has the same wording as the invented findings of MedicationCrossCheck, because the
// tooltip test below expects to see it again.
DrugMentionFinding invented(const QString& name) {
    return {name, DrugMentionIssue::invented,
            QLatin1Char('"') + name + QStringLiteral("\" appears in the note but was not dictated.")};
}

// A lexicon entry with a name and, where a test needs them, strengths; the two fields in between
// stay empty.
DrugEntry drug(const QString& name, const QStringList& strengths = {}) { return DrugEntry{name, {}, {}, strengths}; }

} // namespace

// Covers the way from a checked note to the menu of suggested drugs: which words are marked, what
// their tooltips say, which spellings of a mention are searched for, what text follows it, and
// which drugs are offered in its place. Small entry lists are passed in, so the rankings do not
// depend on the full lexicon.
class TestMedicationHighlights : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Uncertain mentions take precedence in that a name they already mark is not marked again as
    // invented. The resulting list is ordered differently: longer texts stand before shorter ones,
    // whatever their kind.
    void highlightsMarkUncertainMentionsBeforeInventedDrugs_data() {
        QTest::addColumn<QList<TaggedDrugMention>>("tags");
        QTest::addColumn<QList<DrugMentionFinding>>("findings");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("marked"); // "kind text <rankSpan>"
        QTest::newRow("empty text") << QList<TaggedDrugMention>{uncertain(QStringLiteral("metaformin"))}
                                    << QList<DrugMentionFinding>{invented(QStringLiteral("Warfarin"))} << QString()
                                    << QStringList{};
        // The comparison ignores case, and the spelling of the first span is the one that stays.
        QTest::newRow("spans differing in case mark once")
            << QList<TaggedDrugMention>{uncertain(QStringLiteral("Zapvex")), uncertain(QStringLiteral("zapvex"))}
            << QList<DrugMentionFinding>{} << QStringLiteral("Continue zapvex daily.")
            << QStringList{QStringLiteral("uncertain Zapvex <Zapvex>")};
        // The mention is marked with and without its article. Both marks keep the full span in
        // rankSpan, so the candidates can still be traced to the original mention.
        QTest::newRow("a mention with its article, longest first")
            << QList<TaggedDrugMention>{uncertain(QStringLiteral("the metaformin"))} << QList<DrugMentionFinding>{}
            << QStringLiteral("Stopped the metaformin.")
            << QStringList{QStringLiteral("uncertain the metaformin <the metaformin>"),
                           QStringLiteral("uncertain metaformin <the metaformin>")};
        // The note lacks the article, so the full span is not found and only the shorter variant
        // is marked.
        QTest::newRow("only the bare mention stands in the note")
            << QList<TaggedDrugMention>{uncertain(QStringLiteral("the metaformin"))} << QList<DrugMentionFinding>{}
            << QStringLiteral("Stopped metaformin.")
            << QStringList{QStringLiteral("uncertain metaformin <the metaformin>")};
        QTest::newRow("a mention absent from the note")
            << QList<TaggedDrugMention>{uncertain(QStringLiteral("zapvex"))} << QList<DrugMentionFinding>{}
            << QStringLiteral("No medicines.") << QStringList{};
        // The invented "Warfarin" equals the uncertain "warfarin" apart from case, so a single
        // mark remains and it stays uncertain.
        QTest::newRow("an invented name already marked as uncertain")
            << QList<TaggedDrugMention>{uncertain(QStringLiteral("warfarin"))}
            << QList<DrugMentionFinding>{invented(QStringLiteral("Warfarin"))} << QStringLiteral("Warfarin 5 mg.")
            << QStringList{QStringLiteral("uncertain warfarin <warfarin>")};
        // Unlike the cross-check, highlighting does not ask for whole words: "lopram" is found
        // inside "Citalopram". The recognised tag and the dropped finding leave no mark, and
        // Warfarin comes first as the longer text.
        QTest::newRow("a substring of a longer word counts")
            << QList<TaggedDrugMention>{uncertain(QStringLiteral("lopram")),
                                        {QStringLiteral("citalopram"), TaggedMentionStatus::recognized, {}}}
            << QList<DrugMentionFinding>{invented(QStringLiteral("Warfarin")),
                                         {QStringLiteral("Citalopram"), DrugMentionIssue::dropped,
                                          QStringLiteral("gone")}}
            << QStringLiteral("Citalopram 20 mg and warfarin.")
            << QStringList{QStringLiteral("invented Warfarin <Warfarin>"), QStringLiteral("uncertain lopram <lopram>")};
    }
    void highlightsMarkUncertainMentionsBeforeInventedDrugs() {
        QFETCH(QList<TaggedDrugMention>, tags);
        QFETCH(QList<DrugMentionFinding>, findings);
        QFETCH(QString, text);
        QFETCH(QStringList, marked);
        QStringList shown;
        // Each highlight is flattened into one line of text, so a failed comparison shows kind,
        // text and rankSpan together.
        for (const MedicationHighlight& highlight : MedicationHighlights::highlights(tags, findings, text))
            shown.append((highlight.kind == MedicationHighlight::Kind::invented ? QStringLiteral("invented ")
                                                                                : QStringLiteral("uncertain ")) +
                         highlight.text + QStringLiteral(" <") + highlight.rankSpan + QLatin1Char('>'));
        QCOMPARE(shown, marked);
    }

    void tooltipsSayWhatAClickDoes() {
        // Warfarin is given second but has eight letters against six, so it is expected at index
        // 0.
        const QList<MedicationHighlight> marked = MedicationHighlights::highlights(
            {uncertain(QStringLiteral("zapvex"))}, {invented(QStringLiteral("Warfarin"))},
            QStringLiteral("zapvex, warfarin"));
        // A failed comparison leaves the test here, before the elements below are read.
        QCOMPARE(marked.size(), 2);
        // For an invented drug the tooltip is the finding's detail with the invitation to click
        // added.
        QCOMPARE(
            marked[0].tooltip,
            QStringLiteral("\"Warfarin\" appears in the note but was not dictated. Click to pick the intended drug."));
        QCOMPARE(marked[1].tooltip, QStringLiteral("Unrecognised medication \u2014 click to pick the intended drug"));
    }

    void variantsDropOneLeadingArticle_data() {
        QTest::addColumn<QString>("span");
        QTest::addColumn<QStringList>("variants");
        // A span of nothing but white space has no variants, not one empty variant that would
        // match everywhere.
        QTest::newRow("blank") << QStringLiteral(" \n") << QStringList{};
        // The ends are trimmed, and the article is recognised despite its capital; what remains
        // keeps its own case.
        QTest::newRow("possessive, case kept") << QStringLiteral(" Their Zapvex ")
                                               << QStringList{QStringLiteral("Their Zapvex"), QStringLiteral("Zapvex")};
        // Only one letter would remain after "an", too little to search for, so just the full span
        // is returned.
        QTest::newRow("too short after the article") << QStringLiteral("an x") << QStringList{QStringLiteral("an x")};
        // "the" must be a word of its own to be dropped; here it is merely the start of the name.
        QTest::newRow("no article") << QStringLiteral("theophylline") << QStringList{QStringLiteral("theophylline")};
    }
    void variantsDropOneLeadingArticle() {
        QFETCH(QString, span);
        QFETCH(QStringList, variants);
        QCOMPARE(MedicationHighlights::mentionVariants(span), variants);
    }

    void textAfterMentionIsCutToItsLimit_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("after"); // "-" for none
        // The mention is found regardless of case, and the text returned starts right behind it,
        // with the space.
        QTest::newRow("space included") << QStringLiteral("Warfarin") << 48 << QStringLiteral(" 5 mg daily");
        // Four characters are kept, spaces included: space, 5, space, m.
        QTest::newRow("cut") << QStringLiteral("Warfarin") << 4 << QStringLiteral(" 5 m");
        // A mention at the very end is found and has an empty text after it, which is different
        // from not being found.
        QTest::newRow("at the end") << QStringLiteral("daily") << 48 << QString();
        QTest::newRow("absent") << QStringLiteral("aspirin") << 48 << QStringLiteral("-");
        // An empty phrase counts as absent instead of matching at the start of the text.
        QTest::newRow("empty phrase") << QString() << 48 << QStringLiteral("-");
    }
    void textAfterMentionIsCutToItsLimit() {
        QFETCH(QString, phrase);
        QFETCH(int, limit);
        QFETCH(QString, after);
        // The dash replaces a missing result, so a row can tell "not found" from "found with
        // nothing after it".
        QCOMPARE(MedicationHighlights::textAfterMention(phrase, QStringLiteral("Continue warfarin 5 mg daily"), limit)
                     .value_or(QStringLiteral("-")),
                 after);
    }

    void inventedDrugIsNeverOfferedForItself() {
        // The list holds the invented drug itself, a name one letter away and one two letters
        // away, so the closest remaining name should lead.
        const QList<DrugEntry> entries{drug(QStringLiteral("Warfarin")), drug(QStringLiteral("Warfarine")),
                                       drug(QStringLiteral("Wafarix"))};
        const QList<DrugCandidate> offered =
            MedicationHighlights::inventedCandidates(QStringLiteral("warfarin"), {}, std::nullopt, entries);
        // Without this check the loop below would pass on an empty list, and front() needs an
        // element.
        QVERIFY(!offered.isEmpty());
        for (const DrugCandidate& candidate : offered)
            QVERIFY(candidate.name.compare(QStringLiteral("warfarin"), Qt::CaseInsensitive) != 0);
        QCOMPARE(offered.front().name, QStringLiteral("Warfarine"));
    }

    void uncertainSpansMergeToFiveDrugsOneEach() {
        QList<DrugEntry> entries;
        // Twelve names, most of them alike, so that there are more possible candidates than the
        // five that may be offered.
        for (const char* name : {"Metformin", "Metoprolol", "Methadone", "Metronidazole", "Methotrexate", "Meloxicam",
                                 "Mirtazapine", "Memantine", "Mesalazine", "Metoclopramide", "Morphine", "Warfarin"})
            entries.append(drug(QString::fromLatin1(name)));
        // The two uncertain spans are ranked along with the invented name, and their candidates
        // are merged into one list.
        const QList<DrugCandidate> offered = MedicationHighlights::inventedCandidates(
            QStringLiteral("Warfarin"), {QStringLiteral("metaformin"), QStringLiteral("meta pro lol")}, std::nullopt,
            entries);
        QCOMPARE(offered.size(), 5);
        // A drug offered for more than one span would be stored here once, so five names for five
        // offers prove there are no repeats.
        QSet<QString> names;
        for (qsizetype i = 0; i < offered.size(); ++i) {
            names.insert(offered[i].name);
            // Scores may be equal but must not rise from one candidate to the next.
            if (i > 0)
                QVERIFY(offered[i - 1].score >= offered[i].score);
        }
        QCOMPARE(names.size(), 5);
        // "metaformin" is just one letter too long for Metformin.
        QCOMPARE(offered[0].name, QStringLiteral("Metformin"));
        // Metoprolol can be traced to the second span, so the list is not filled from the first
        // one alone.
        QVERIFY(names.contains(QStringLiteral("Metoprolol")));
    }

    void pickMenuRanksUncertainMentionsWithTheStrengthAfterThem() {
        const QList<DrugEntry> entries{drug(QStringLiteral("Metformin"), {QStringLiteral("500 mg")}),
                                       drug(QStringLiteral("Metoprolol"), {QStringLiteral("50 mg")})};
        // The check holds the mention with its article, while the highlight below marks the bare
        // word; rankSpan is what links the two.
        const MedicationCheckState check{{}, {uncertain(QStringLiteral("the metaformin"))}, false};
        const MedicationHighlight highlight{QStringLiteral("metaformin"), MedicationHighlight::Kind::uncertain,
                                            QStringLiteral("the metaformin"), QString()};
        // The strength is read from the note behind the marked word, which is found despite its
        // capitals.
        const QList<DrugCandidate> offered = MedicationHighlights::candidatesForHighlight(
            highlight, check, QStringLiteral("Stopped METAFORMIN 500 mg bd"), entries);
        QCOMPARE(offered.front().name, QStringLiteral("Metformin"));
        // The "500 mg" after the mention is also a strength listed for Metformin, so it is
        // reported with that candidate.
        QCOMPARE(offered.front().matchingStrength, QStringLiteral("500 mg"));
    }
};

QTEST_GUILESS_MAIN(TestMedicationHighlights)
#include "TestMedicationHighlights.moc"
