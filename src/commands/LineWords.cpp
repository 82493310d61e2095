// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/LineWords.h"

namespace vantrel {

namespace {

bool isApostrophe(QChar c) { return c == u'\'' || c == u'\u2019'; }

} // namespace

QList<LineWords::Word> LineWords::of(const QString& text) {
    QList<Word> words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text.at(i).isLetterOrNumber()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && (text.at(i).isLetterOrNumber() ||
                                   (isApostrophe(text.at(i)) && i + 1 < text.size() && text.at(i + 1).isLetter())))
            ++i;
        words.append({text.sliced(start, i - start).toLower(), start, i});
    }
    return words;
}

bool LineWords::partedBetween(const QString& text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to && i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case u',':
        case u';':
        case u':':
        case u'.':
        case u'!':
        case u'?':
        case u'(':
        case u')':
        case u'[':
        case u']':
        case u'\n':
        case u'\r':
        case 0x2029:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace vantrel
