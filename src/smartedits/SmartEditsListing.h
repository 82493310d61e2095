// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/PromptPreset.h"
#include "records/SmartEdit.h"

#include <QList>
#include <QString>

#include <optional>

/// How the SmartEdits settings tab shows the store: sections by scope, and the lines of each row.
namespace vantrel::SmartEditsListing {

/// One section of the list.
struct ScopeGroup {
    QString id;             ///< "global", or the prompt id the edits share
    QString title;          ///< "All prompts", or the prompt's title
    QList<SmartEdit> edits; ///< in application order

    bool operator==(const ScopeGroup&) const = default;
};

/// "All prompts" first when there is a global edit, then one section per prompt, ordered by title (plain
/// comparison of character codes). Every edit is in exactly one section.
QList<ScopeGroup> groups(QList<SmartEdit> edits, const QList<PromptPreset>& prompts);

/// The prompt's title; its id when the title is empty; the id and " (deleted prompt)" when it is gone.
QString promptTitle(const QString& promptId, const QList<PromptPreset>& prompts);

/// One line of the flattened list: a section heading or an edit.
struct Row {
    std::optional<QString> heading;
    std::optional<SmartEdit> edit;
};
QList<Row> rows(const QList<ScopeGroup>& groups);

/// "0 SmartEdits", "1 SmartEdit", "3 SmartEdits": the tab counts every stored edit, switched off or not, and
/// the receipt chip's caption starts with it.
QString countText(qsizetype count);
/// The name, or "(unnamed)" when it is empty.
QString rowName(const SmartEdit& edit);
/// "ASK THE MODEL", "ALWAYS APPLY" or "BOTH".
QString tierBadge(SmartEditTier tier);
/// The instruction line without its quotation marks: the active directive, else the stored text; none for a
/// rule-only edit or without text.
std::optional<QString> directiveLine(const SmartEdit& edit);

/// The usage line of a row; none while nothing was applied or undone.
struct Statistics {
    QString applied;               ///< "Applied 5×"
    std::optional<QString> undone; ///< "· undone 2×"
    bool undoneIsWarning = false;  ///< three undos or more: orange
    std::optional<QString> advice; ///< "— consider switching this off", in orange
    bool operator==(const Statistics&) const = default;
};
std::optional<Statistics> statistics(const SmartEditStats& stats);

/// The confirmation before a deletion.
QString deleteTitle(const SmartEdit& edit);
QString deleteMessage();

/// The notice while the store cannot save, or opened its backup copy: its title and explanation, and whether
/// Retry has anything to do; none while all is well.
struct StoreNotice {
    QString status; ///< the short line under the count
    QString title;
    QString explanation;
    QString reason;
    bool offersRetry = false;
    bool operator==(const StoreNotice&) const = default;
};
std::optional<StoreNotice> storeNotice(const std::optional<QString>& loadFailure,
                                       const std::optional<QString>& readOnlyNotice,
                                       const std::optional<QString>& saveFailure,
                                       const std::optional<QString>& recoveryNotice);

} // namespace vantrel::SmartEditsListing
