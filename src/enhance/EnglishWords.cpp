// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/EnglishWords.h"

#include <QFile>
#include <QSet>

// The resources live in a static library: without this call the linker may drop them.
static void initEnhanceResources() { Q_INIT_RESOURCE(enhance); }

namespace vantrel::EnglishWords {

namespace {

QSet<QString> wordsOf(const QString& name) {
    initEnhanceResources();
    QFile file(QStringLiteral(":/enhance/") + name);
    QSet<QString> words;
    // Built in, so it opens; were it ever missing, no word would be common and every capitalised one would be
    // asked about, which fails closed.
    file.open(QIODevice::ReadOnly);
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            words.insert(QString::fromUtf8(line));
    }
    return words;
}

} // namespace

bool isCommon(const QString& lower) {
    static const QSet<QString> words = wordsOf(QStringLiteral("CommonWords.txt"));
    return words.contains(lower);
}

bool isProperNoun(const QString& lower) {
    static const QSet<QString> words = wordsOf(QStringLiteral("ProperNouns.txt"));
    return words.contains(lower);
}

} // namespace vantrel::EnglishWords
