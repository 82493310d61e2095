// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartedits/SmartEditsListing.h"

#include "smartedits/SmartEditStore.h"

#include <algorithm>

namespace vantrel::SmartEditsListing {

// Turns smart edits and the store's state into the headings, rows and wording of a list. groups()
// sorts the edits, splits them by scope and names each prompt's group through promptTitle();
// rows() then flattens the groups into one sequence. The other functions stand alone and each word
// one detail, such as a count, a badge or a notice. Nothing is kept between calls. A prompt id not
// found among the prompts is shown with a "(deleted prompt)" note, and a prompt without a title is
// shown by its id.
QString promptTitle(const QString& promptId, const QList<PromptPreset>& prompts) {
    const auto found = std::find_if(prompts.cbegin(), prompts.cend(),
                                    [&](const PromptPreset& prompt) { return prompt.id == promptId; });
    if (found == prompts.cend())
        return promptId + QStringLiteral(" (deleted prompt)");
    return found->title.isEmpty() ? promptId : found->title;
}

QList<ScopeGroup> groups(QList<SmartEdit> edits, const QList<PromptPreset>& prompts) {
    // Sorting before the split leaves every group in application order. The list is taken by
    // value, so the caller's order is untouched.
    SmartEditStore::sortByPosition(edits);
    // Kept apart from the scoped groups so that it can go first, whatever the titles are.
    ScopeGroup global{QStringLiteral("global"), QStringLiteral("All prompts"), {}};
    QList<ScopeGroup> scoped;
    for (const SmartEdit& edit : std::as_const(edits)) {
        if (edit.scope.isGlobal()) {
            global.edits.append(edit);
            continue;
        }
        // Relies on isGlobal() being false only when a prompt id is present.
        const QString& promptId = *edit.scope.promptId;
        // Groups are matched by id and not by title, so two prompts with the same title stay
        // separate.
        auto group = std::find_if(scoped.begin(), scoped.end(), [&](const ScopeGroup& g) { return g.id == promptId; });
        // The iterator must be taken from insert(), because growing the list can invalidate the
        // one held before.
        if (group == scoped.end())
            group = scoped.insert(scoped.end(), ScopeGroup{promptId, promptTitle(promptId, prompts), {}});
        group->edits.append(edit);
    }
    // QString's operator< compares UTF-16 code units: no locale, upper case before lower case.
    std::stable_sort(scoped.begin(), scoped.end(),
                     [](const ScopeGroup& a, const ScopeGroup& b) { return a.title < b.title; });
    // Done after the sort, which would otherwise move this group. Without global edits its heading
    // is left out.
    if (!global.edits.isEmpty())
        scoped.prepend(global);
    return scoped;
}

QList<Row> rows(const QList<ScopeGroup>& groups) {
    QList<Row> flattened;
    for (const ScopeGroup& group : groups) {
        // A row holds either a title or an edit, never both. Groups of two edits and one edit give
        // five rows.
        flattened.append({group.title, std::nullopt});
        for (const SmartEdit& edit : group.edits)
            flattened.append({std::nullopt, edit});
    }
    return flattened;
}

QString countText(qsizetype count) {
    // Only exactly one is singular; zero reads "0 SmartEdits".
    return QString::number(count) + (count == 1 ? QStringLiteral(" SmartEdit") : QStringLiteral(" SmartEdits"));
}

QString rowName(const SmartEdit& edit) { return edit.name.isEmpty() ? QStringLiteral("(unnamed)") : edit.name; }

QString tierBadge(SmartEditTier tier) {
    // There is no default case, so a compiler can warn when a new tier is added. Such a tier needs
    // its own case, since reaching the end is undefined behaviour.
    switch (tier) {
    case SmartEditTier::directive:
        return QStringLiteral("ASK THE MODEL");
    case SmartEditTier::deterministic:
        return QStringLiteral("ALWAYS APPLY");
    case SmartEditTier::both:
        return QStringLiteral("BOTH");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<QString> directiveLine(const SmartEdit& edit) {
    // This tier sends nothing to the model, so no directive is shown even if the edit holds one.
    if (edit.tier == SmartEditTier::deterministic)
        return std::nullopt;
    // The active directive is preferred; the stored text stands in when there is none, so the line
    // can still be shown.
    if (const std::optional<QString> active = edit.activeDirective())
        return active;
    return edit.directiveText;
}

std::optional<Statistics> statistics(const SmartEditStats& stats) {
    // One count above zero is enough: an edit undone but never counted as applied still gets its
    // line.
    if (stats.appliedCount <= 0 && stats.revertedCount <= 0)
        return std::nullopt;
    Statistics line;
    line.applied = QStringLiteral("Applied %1×").arg(stats.appliedCount);
    if (stats.revertedCount >= 1)
        line.undone = QStringLiteral("· undone %1×").arg(stats.revertedCount);
    // The warning starts at the third undo, however often the edit was applied. Ten applications
    // with two undone show plain counts; a third undo adds the warning and the advice.
    if (stats.revertedCount >= 3) {
        line.undoneIsWarning = true;
        line.advice = QStringLiteral("— consider switching this off");
    }
    return line;
}

QString deleteTitle(const SmartEdit& edit) { return QStringLiteral("Delete “") + edit.name + QStringLiteral("”?"); }

QString deleteMessage() {
    return QStringLiteral("This can't be undone. To stop it running without losing it, switch it off instead.");
}

std::optional<StoreNotice> storeNotice(const std::optional<QString>& loadFailure,
                                       const std::optional<QString>& readOnlyNotice,
                                       const std::optional<QString>& saveFailure,
                                       const std::optional<QString>& recoveryNotice) {
    // The order is the priority, and only the first state present is shown. A failed load comes
    // first because changes then live in memory only, which matters more than one failed write.
    if (loadFailure)
        return StoreNotice{
            QStringLiteral("Saved SmartEdits could not be opened"),
            QStringLiteral("\U0001F512 Your SmartEdits could not be opened"),
            QStringLiteral("They are still on disk and nothing is saved over them until Vantrel opens them again: "
                           "changes made now are kept only until you quit. This is usually the keyring: unlock it if "
                           "your desktop asks, then choose Retry."),
            *loadFailure, true};
    if (readOnlyNotice)
        return StoreNotice{QStringLiteral("Saving paused in this window"),
                           QStringLiteral("Saving is paused in this window"),
                           QStringLiteral("Your SmartEdits are shown as another window saved them, and nothing is "
                                          "saved over them from this one: changes made here are kept only until you "
                                          "quit, unless Retry finds that window closed."),
                           *readOnlyNotice, true};
    if (saveFailure)
        return StoreNotice{QStringLiteral("Latest change not saved"),
                           QStringLiteral("Your latest SmartEdit change could not be saved"),
                           // The reason names the cause and the step; a guess here would contradict it.
                           QStringLiteral("It is still shown here, and Vantrel saves it again with your next change, "
                                          "or now with Retry."),
                           *saveFailure, true};
    // Comes last because the edits did open. The store's message is the body here, the reason
    // stays empty, and the closing flag is false, unlike in the notices above that mention Retry.
    if (recoveryNotice)
        return StoreNotice{QStringLiteral("Opened from the backup copy"),
                           QStringLiteral("Your SmartEdits were opened from the backup copy"), *recoveryNotice,
                           QString(), false};
    return std::nullopt;
}

} // namespace vantrel::SmartEditsListing
