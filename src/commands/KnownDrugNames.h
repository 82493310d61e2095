// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/LineWords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace vantrel {

/**
 * The drug names the line-edit check keeps, handed in by the caller (the application passes its shipped drug
 * lexicon), so that this library needs no medication library. Each group is the names of one drug; a mention is
 * a name written as whole words, case aside, and the longest name wins where several start at one word
 * ("paracetamol with codeine" over "paracetamol"). Copies share one index; empty by default (no drug is known).
 */
class KnownDrugNames {
public:
    struct Mention {
        int drug = 0; ///< the index of its group
        qsizetype start = 0;
        qsizetype end = 0;
    };

    KnownDrugNames() = default;
    explicit KnownDrugNames(const QList<QStringList>& groups);

    /// The mentions in `text`, in order, none overlapping.
    QList<Mention> mentions(const QString& text) const;
    /// The same, for `text` already split into `words` (LineWords).
    QList<Mention> mentions(const QList<LineWords::Word>& words) const;

private:
    struct Name {
        QStringList words;
        int drug = 0;
    };
    /// By first word, longest names first.
    std::shared_ptr<const QHash<QString, QList<Name>>> m_byFirstWord;
};

} // namespace vantrel
