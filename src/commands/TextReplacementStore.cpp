// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/TextReplacementStore.h"

#include "commands/StoredList.h"
#include "core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace vantrel {

namespace {

// Keeps an ordered list of text replacements in memory, loads it from the settings and applies it
// to text. The constructor decodes and sorts the stored list; a document that is not an array
// decodes to nothing. The methods that edit a single entry change m_items and end in
// notifyAndSave(), which drops the compiled set, signals and writes. apply() rebuilds that set
// from m_items when it is next needed.
std::optional<QList<TextReplacement>> decodeReplacements(const QJsonDocument& document) {
    if (!document.isArray())
        return std::nullopt;
    return decodeStoredList<TextReplacement>(document.array(), &TextReplacement::fromJson);
}

} // namespace

TextReplacementStore& TextReplacementStore::shared() {
    // Allocated once and not deleted, so its destructor cannot run during static destruction,
    // after the objects it refers to.
    static TextReplacementStore* store = new TextReplacementStore(Settings::shared());
    return *store;
}

TextReplacementStore::TextReplacementStore(Settings& settings, const Clock& clock, QObject* parent)
    : ObservableObject(parent), m_settings(settings), m_clock(clock) {
    auto stored =
        m_settings.readJsonList<QList<TextReplacement>>(SettingsKeys::textReplacements, decodeReplacements, {});
    m_storedListUnreadable = stored.status == decltype(stored)::Status::unreadable;
    std::stable_sort(stored.value.begin(), stored.value.end(),
                     [](const TextReplacement& a, const TextReplacement& b) { return a.sortOrder < b.sortOrder; });
    m_items = std::move(stored.value);
}

void TextReplacementStore::setItems(QList<TextReplacement> items) {
    if (setField(m_items, std::move(items), &TextReplacementStore::itemsChanged)) {
        m_compiled.reset();
        save();
    }
}

void TextReplacementStore::add(TextReplacement replacement) {
    qint64 highest = -1;
    for (const TextReplacement& item : m_items)
        highest = std::max(highest, item.sortOrder);
    // One above the highest in use, so gaps stay: orders 0 and 5 give 6. The start value of -1
    // gives an empty list 0.
    replacement.sortOrder = highest + 1;
    replacement.createdAt = m_clock.now();
    replacement.updatedAt = m_clock.now();
    m_items.append(std::move(replacement));
    notifyAndSave();
}

void TextReplacementStore::update(TextReplacement replacement) {
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const TextReplacement& item) { return item.id == replacement.id; });
    if (found == m_items.end())
        return;
    // The argument's sortOrder and createdAt are stored as passed. The entry keeps its place in
    // the list, so a different sortOrder moves it only at the next load.
    replacement.updatedAt = m_clock.now();
    *found = std::move(replacement);
    notifyAndSave();
}

void TextReplacementStore::remove(const QUuid& id) {
    m_items.removeIf([&id](const TextReplacement& item) { return item.id == id; });
    notifyAndSave();
}

void TextReplacementStore::setEnabled(const QUuid& id, bool enabled) {
    const auto found =
        std::find_if(m_items.begin(), m_items.end(), [&id](const TextReplacement& item) { return item.id == id; });
    if (found == m_items.end())
        return;
    found->enabled = enabled;
    found->updatedAt = m_clock.now();
    notifyAndSave();
}

ReplacedText TextReplacementStore::apply(const QString& text) {
    if (!m_compiled)
        m_compiled.emplace(m_items);
    return m_compiled->apply(text);
}

ReplacedText TextReplacementStore::apply(const QList<TextReplacement>& replacements, const QString& text) {
    return TextReplacementSet(replacements).apply(text);
}

void TextReplacementStore::notifyAndSave() {
    // Dropped before the signals, so a listener that calls apply() gets the new list.
    m_compiled.reset();
    Q_EMIT itemsChanged();
    Q_EMIT changed();
    save();
}

void TextReplacementStore::save() {
    // The flag is set only in the constructor, so this holds for the store's whole life.
    if (m_storedListUnreadable)
        return;
    QJsonArray array;
    for (const TextReplacement& item : m_items)
        array.append(item.toJson());
    m_saving.write(SettingsKeys::textReplacements, QJsonDocument(array));
}

} // namespace vantrel
