// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vantrel {

class DrugLexiconCorrector;

/// What the medication-mention tagger classifies mentions against.
struct DrugTaggerContext {
    const DrugLexiconCorrector* corrector = nullptr; ///< not owned; must outlive the context
    QSet<QString> knownNames;                        ///< the normal form of every name of every group

    /// `corrector` and the normal forms of every name of `groups`.
    static DrugTaggerContext make(const DrugLexiconCorrector& corrector, const QList<QStringList>& groups);
};

} // namespace vantrel
