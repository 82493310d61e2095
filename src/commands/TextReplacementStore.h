// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/TextReplacement.h"
#include "commands/TextReplacementSet.h"
#include "core/Clock.h"
#include "core/Observable.h"
#include "core/SettingsSaving.h"

#include <QList>

namespace vantrel {

class Settings;

/**
 * The clinician's text replacements, kept under "textReplacements.v1" in list order, which is the order they
 * apply in. Loaded sorted by `sortOrder` (stable); new ones get the next `sortOrder` and go last; nothing
 * renumbers. Every change notifies and saves. Nothing is written at load.
 *
 * A stored list that cannot be read (one bad element is enough) is kept aside by Settings and reported; the
 * store then starts empty and never saves over it, so an edit cannot destroy the clinician's list.
 *
 * GUI thread only.
 */
class TextReplacementStore : public ObservableObject {
    Q_OBJECT

public:
    /// The application's store, loaded on first use.
    static TextReplacementStore& shared();

    explicit TextReplacementStore(Settings& settings, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    const QList<TextReplacement>& items() const { return m_items; }
    /// Notifies only when the list differs; saves when it does.
    void setItems(QList<TextReplacement> items);
    /// True when the stored list could not be read at load: changes are then kept for this run only.
    bool storedListUnreadable() const { return m_storedListUnreadable; }

    /// Appends `replacement` with the next sortOrder and both dates now.
    void add(TextReplacement replacement);
    /// Replaces the first replacement with the same id, stamping updatedAt; nothing when there is none.
    void update(TextReplacement replacement);
    /// Removes every replacement with `id`; notifies and saves even when none matched.
    void remove(const QUuid& id);
    /// Switches the first replacement with `id` and stamps updatedAt; nothing when there is none.
    void setEnabled(const QUuid& id, bool enabled);

    /// The enabled replacements applied to `text`, with patterns compiled once per change of the list.
    ReplacedText apply(const QString& text);
    /// `replacements` applied to `text`. Pure.
    static ReplacedText apply(const QList<TextReplacement>& replacements, const QString& text);

    /// How this store's latest write went: the tab where the change was made says when it did not reach the disk.
    SettingsSaving& saving() { return m_saving; }

Q_SIGNALS:
    void itemsChanged();

private:
    void notifyAndSave();
    void save();

    Settings& m_settings;
    const Clock& m_clock;
    QList<TextReplacement> m_items;
    bool m_storedListUnreadable = false;
    std::optional<TextReplacementSet> m_compiled; ///< built on first apply after a change
    SettingsSaving m_saving{m_settings};
};

} // namespace vantrel
