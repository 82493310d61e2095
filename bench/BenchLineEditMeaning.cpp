// SPDX-License-Identifier: GPL-3.0-or-later
// The line-edit check against replies that change what a line means (a side, a negation, an allergy or
// resuscitation word, a drug name, an opposite prefix, the order of readings, a dose let go by a removal word
// that governs something else) and against controls that keep it, with the drug names of the shipped lexicon:
// meaning changes applied silently, neither refused nor asked about (goal 0), and controls stopped (goal 0).

#include "commands/KnownDrugNames.h"
#include "commands/RowEditCheck.h"
#include "medication/DrugLexicon.h"
#include "support/LineEditMeaningPairs.h"

#include <QCoreApplication>

#include <cstdio>

using namespace vantrel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const KnownDrugNames drugs(DrugLexicon::groups());
    int changes = 0;
    int appliedSilently = 0;
    int controls = 0;
    int controlsStopped = 0;
    for (const test::LineEditPair& pair : test::lineEditMeaningPairs()) {
        const bool stopped =
            RowEditCheck::checkEdit(pair.sent, pair.edited, pair.instruction).has_value() ||
            !RowEditCheck::unlicensedChanges(pair.sent, pair.edited, pair.instruction, drugs).isEmpty();
        if (pair.rejection || !pair.question.isEmpty()) {
            ++changes;
            appliedSilently += stopped ? 0 : 1;
            if (!stopped)
                std::printf("applied silently: %s\n", pair.tag);
        } else {
            ++controls;
            controlsStopped += stopped ? 1 : 0;
            if (stopped)
                std::printf("control stopped: %s\n", pair.tag);
        }
    }
    std::printf("line edits that change the meaning: %d; applied silently %d (goal 0); controls %d, stopped %d "
                "(goal 0); drug groups known %d\n",
                changes, appliedSilently, controls, controlsStopped, int(DrugLexicon::groups().size()));
    return appliedSilently == 0 && controlsStopped == 0 ? 0 : 1;
}
