// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugTaggerContext.h"

#include "medication/DrugNames.h"

namespace vantrel {

// Normalises the names of all groups into one set, so duplicates collapse and group membership is
// lost, and keeps only the address of `corrector`; passing a temporary would leave the pointer
// dangling.
DrugTaggerContext DrugTaggerContext::make(const DrugLexiconCorrector& corrector, const QList<QStringList>& groups) {
    DrugTaggerContext context;
    context.corrector = &corrector;
    for (const QStringList& group : groups) {
        for (const QString& name : group)
            context.knownNames.insert(DrugNames::normalize(name));
    }
    return context;
}

} // namespace vantrel
