// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionChecklist.h"

#include <QStringList>

#include <algorithm>

namespace vantrel {

namespace {

QString checklistItem(const QString& evidence) {
    QString item = evidence.trimmed();
    // One character goes per turn, so a mixed run is removed too: "rest.;" becomes "rest." and
    // then "rest".
    while (item.endsWith(u'.') || item.endsWith(u',') || item.endsWith(u';'))
        item.chop(1);
    // Tested after the loop because evidence such as "..." only becomes empty there, and at(0)
    // below needs a character.
    if (item.isEmpty())
        return item;
    // The first code point, whole: a surrogate pair is one character, and "ß" upper-cases to "SS".
    const qsizetype first = item.at(0).isHighSurrogate() && item.size() > 1 ? 2 : 1;
    // Only the first character changes, so capitals further on survive: "start ACE inhibitor"
    // becomes "Start ACE inhibitor".
    return item.left(first).toUpper() + item.mid(first);
}

} // namespace

QList<DetectedIntent> actionableIntentsForAction(const ActionDefinition& action, const QList<DetectedIntent>& intents) {
    QList<DetectedIntent> acted;
    std::copy_if(intents.cbegin(), intents.cend(), std::back_inserter(acted), [&action](const DetectedIntent& intent) {
        return intent.status == IntentStatus::willDo && intent.kind == action.id;
    });
    return acted;
}

std::optional<QString> checklistText(const ActionDefinition& action, const QList<DetectedIntent>& intents) {
    const QList<DetectedIntent> acted = actionableIntentsForAction(action, intents);
    // Without this, an action with nothing to do would yield its label above an empty list.
    if (acted.isEmpty())
        return std::nullopt;
    QStringList lines;
    // Each acted intent gives one line, repeats included; evidence made only of punctuation leaves
    // a bare box.
    for (const DetectedIntent& intent : acted)
        lines.append(QStringLiteral("- [ ] ") + checklistItem(intent.evidence));
    return action.label + QStringLiteral("\n\n") + lines.join(u'\n');
}

} // namespace vantrel
