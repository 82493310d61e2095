// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEdit.h"
#include "records/SmartEditReceipt.h"
#include "smartedits/RuleEngine.h"

#include <QList>
#include <QString>
#include <QStringList>

/**
 * How saved smart edits act on a note: the rules rewrite the finished text in application order (position,
 * then creation date), each seeing what the ones before it left; the directives become one section of the
 * system prompt. Pure functions of their inputs.
 */
namespace vantrel {

/// The rules of some smart edits, sorted into application order and compiled once, to run over any text.
class SmartEditRules {
public:
    explicit SmartEditRules(QList<SmartEdit> edits);

    /// Runs every rule-bearing edit's rule in order; one entry per edit that changed something.
    SmartEditsApplied apply(const QString& text) const;

private:
    struct Step {
        QUuid smartEditId;
        QString name;
        bool isFirstApplication;
        RuleEngine::CompiledRule rule;
    };
    QList<Step> m_steps;
};

/// SmartEditRules(edits).apply(text).
SmartEditsApplied applySmartEdits(const QList<SmartEdit>& edits, const QString& text);
/// The receipt's chain without `smartEditId` and the edits already undone, run afresh over its sourceText.
/// The receipt is left as it is.
SmartEditsApplied undoSmartEdit(const SmartEditReceipt& receipt, const QUuid& smartEditId);

/// The heading the saved-corrections section starts with; a prompt that holds it never gets a second one.
QString smartEditSectionHeading();
/// One line per active directive, in the order given; empty when there is none.
QString smartEditPromptSection(const QList<SmartEdit>& edits);
/// The names of the edits the section lists, in the same order.
QStringList smartEditDirectiveNames(const QList<SmartEdit>& edits);
/// `prompt` followed by `section`, unless the section is empty or the prompt already has one.
QString appendSmartEditSection(const QString& section, const QString& prompt);

} // namespace vantrel
