// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHashFunctions>
#include <QString>

namespace vantrel {

/// One recognised word or token and its time span, in seconds from the first sample given to the recogniser.
struct WordTiming {
    QString text; ///< as the recogniser spelled it
    double startTime = 0;
    double endTime = 0;

    bool operator==(const WordTiming&) const = default;
};

inline size_t qHash(const WordTiming& word, size_t seed = 0) {
    return qHashMulti(seed, word.text, word.startTime, word.endTime);
}

} // namespace vantrel
