// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary text to the line-reference parser and the edit check, and holds them to what callers rely
// on: a parsed command names 1 to 60 lines from 1 up, and an edit identical to what was sent always passes,
// unasked.

#include "commands/RowCommand.h"
#include "commands/RowEditCheck.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::optional<vantrel::RowCommand> command = vantrel::RowCommand::parse(input)) {
        if (command->rows.empty() || command->rows.size() > 60 || *command->rows.begin() < 1)
            std::abort();
        (void)command->lineLabel();
    }

    // The input split in three: the passage sent, the edit that came back, the instruction.
    const qsizetype third = input.size() / 3;
    const QString sent = input.left(third);
    const QString edited = input.mid(third, third);
    const QString instruction = input.mid(2 * third);
    // A few drug names, one of several words, so that the drug names are read too.
    static const vantrel::KnownDrugNames drugs({{"metoprolol", "Toprol"}, {"folic acid"}, {"paracetamol"}});
    (void)vantrel::RowEditCheck::checkEdit(sent, edited, instruction);
    (void)vantrel::RowEditCheck::unlicensedChanges(sent, edited, instruction, drugs);
    // Both texts are read by one rule: an unchanged edit is neither refused nor asked about.
    if (vantrel::RowEditCheck::checkEdit(sent, sent, instruction) ||
        !vantrel::RowEditCheck::unlicensedChanges(sent, sent, instruction, drugs).isEmpty())
        std::abort();
    (void)vantrel::RowEditCheck::isUnclearRemoval(input);
    return 0;
}
