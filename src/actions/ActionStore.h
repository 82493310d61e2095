// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionDefinition.h"
#include "core/Observable.h"
#include "core/SettingsSaving.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

class Settings;

/**
 * The action library, kept under "actionLibrary.v1" in library order, with the ids of the built-in actions
 * already offered to this user under "actionLibrary.seededIds".
 *
 * Loading takes the stored library, or the built-ins when there is none, it is empty or it cannot be read.
 * An unreadable library is kept aside and reported by Settings before the built-ins are saved, so the
 * clinician's edits can be found again. A built-in action missing from a stored library is appended once,
 * unless it was offered before; a user's edited copy of a built-in is never replaced.
 *
 * There is no add, delete or reorder: the library changes only through update() and resetToBuiltIns().
 * GUI thread only.
 */
class ActionStore : public ObservableObject {
    Q_OBJECT

public:
    /// Loads the library from `settings`, which must outlive the store.
    explicit ActionStore(Settings& settings, QObject* parent = nullptr);

    const QList<ActionDefinition>& items() const { return m_items; }
    /// The enabled items, in library order.
    QList<ActionDefinition> enabledActions() const;
    /// The first enabled item whose id is `id` (exact, case-sensitive); a disabled one with that id is skipped.
    std::optional<ActionDefinition> enabledAction(const QString& id) const;

    /// Replaces the first item with the action's id, then saves; nothing happens for an unknown id.
    void update(const ActionDefinition& action);
    /// Makes the library the built-ins again, saves it and marks every built-in as offered.
    void resetToBuiltIns();

    /// How this store's latest write went: the tab where the change was made says when it did not reach the disk.
    SettingsSaving& saving() { return m_saving; }

Q_SIGNALS:
    void itemsChanged();

private:
    void load();
    void seedMissingBuiltIns();
    void save();
    void storeSeededIds();

    Settings& m_settings;
    QList<ActionDefinition> m_items;
    SettingsSaving m_saving{m_settings};
};

} // namespace vantrel
