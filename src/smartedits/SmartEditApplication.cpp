// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditApplication.h"

#include "smartedits/SmartEditStore.h"

namespace vantrel {

// Runs saved edits over a note by sorting and compiling their rules once, then passing the text
// through the steps so that each output is the next input. Undo has no reverse operation: it
// reruns the remaining edits from the receipt's source text. Active directives take a separate
// path and leave the note alone, ending up as lines of a prompt section whose heading doubles as
// the marker that the section is already present.
SmartEditRules::SmartEditRules(QList<SmartEdit> edits) {
    SmartEditStore::sortByPosition(edits);
    for (const SmartEdit& edit : std::as_const(edits)) {
        // The rule is dereferenced below, so this check must let through only edits that have one.
        // The first-application flag is also fixed here, so every later apply() on this object
        // reports the same value.
        if (isRuleBearing(edit))
            m_steps.append({edit.id, edit.name, edit.stats.appliedCount == 0, RuleEngine::CompiledRule(*edit.rule)});
    }
}

SmartEditsApplied SmartEditRules::apply(const QString& text) const {
    SmartEditsApplied applied{text, {}};
    for (const Step& step : m_steps) {
        RuleEngine::Application rewritten = step.rule.apply(applied.text);
        if (rewritten.changes.isEmpty())
            continue;
        applied.text = std::move(rewritten.text);
        applied.entries.append(
            {QUuid::createUuid(), step.smartEditId, step.name, std::move(rewritten.changes), step.isFirstApplication});
    }
    return applied;
}

SmartEditsApplied applySmartEdits(const QList<SmartEdit>& edits, const QString& text) {
    return SmartEditRules(edits).apply(text);
}

// Later rules work on what earlier ones left, so dropping one edit can change what the others
// match. The id is added only to a local set: unless the caller records it in the receipt, the
// next undo brings this edit's changes back.
SmartEditsApplied undoSmartEdit(const SmartEditReceipt& receipt, const QUuid& smartEditId) {
    QSet<QUuid> left = receipt.revertedIds;
    left.insert(smartEditId);
    QList<SmartEdit> kept;
    for (const SmartEdit& edit : receipt.chain) {
        if (!left.contains(edit.id))
            kept.append(edit);
    }
    return applySmartEdits(kept, receipt.sourceText);
}

QString smartEditSectionHeading() { return QStringLiteral("# Your saved corrections (apply these to this note)"); }

QString smartEditPromptSection(const QList<SmartEdit>& edits) {
    QStringList lines;
    for (const SmartEdit& edit : edits) {
        if (const std::optional<QString> directive = edit.activeDirective())
            lines.append(QStringLiteral("- ") + *directive);
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("\n\n") + smartEditSectionHeading() + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

QStringList smartEditDirectiveNames(const QList<SmartEdit>& edits) {
    QStringList names;
    for (const SmartEdit& edit : edits) {
        if (edit.activeDirective())
            names.append(edit.name);
    }
    return names;
}

QString appendSmartEditSection(const QString& section, const QString& prompt) {
    if (section.isEmpty() || prompt.contains(smartEditSectionHeading()))
        return prompt;
    return prompt + section;
}

} // namespace vantrel
