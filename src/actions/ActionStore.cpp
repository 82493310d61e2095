// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"

#include "actions/BuiltInActions.h"
#include "core/Json.h"
#include "core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace vantrel {

namespace {

// Reads the action library from settings into m_items and writes the whole list back after a
// change. The decode functions turn stored JSON into a typed list or nothing, and load() then
// either tops up the stored library or falls back to the built-ins. Changes go through setField
// with itemsChanged, and save() serialises m_items, so it has to run after the field is set.
std::optional<QList<ActionDefinition>> decodeLibrary(const QJsonDocument& document) {
    if (!document.isArray())
        return std::nullopt;
    Result<QList<ActionDefinition>> decoded = json::decode<QList<ActionDefinition>>(
        [&] { return json::readArray<ActionDefinition>(document.array(), &ActionDefinition::fromJson); });
    if (!decoded.ok())
        return std::nullopt;
    return std::move(decoded).value();
}

std::optional<QStringList> decodeIds(const QJsonDocument& document) {
    if (!document.isArray())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue& value : document.array()) {
        // One element that is not a string rejects the whole list, so a partly read list is not
        // used.
        if (!value.isString())
            return std::nullopt;
        ids.append(value.toString());
    }
    return ids;
}

} // namespace

// m_saving is initialised from m_settings, so m_settings must stay declared before it. load() can
// write, which is why it waits for the body.
ActionStore::ActionStore(Settings& settings, QObject* parent) : ObservableObject(parent), m_settings(settings) {
    load();
}

QList<ActionDefinition> ActionStore::enabledActions() const {
    QList<ActionDefinition> enabled;
    std::copy_if(m_items.cbegin(), m_items.cend(), std::back_inserter(enabled),
                 [](const ActionDefinition& action) { return action.enabled; });
    return enabled;
}

std::optional<ActionDefinition> ActionStore::enabledAction(const QString& id) const {
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [&id](const ActionDefinition& action) {
        return action.enabled && action.id == id;
    });
    if (found == m_items.cend())
        return std::nullopt;
    // The caller gets a copy and can edit it without touching the library;
    // ActionTemplateDrafts::save() relies on this.
    return *found;
}

void ActionStore::update(const ActionDefinition& action) {
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [&action](const ActionDefinition& item) { return item.id == action.id; });
    if (found == m_items.cend())
        return;
    QList<ActionDefinition> items = m_items;
    // Writing to the copy leaves m_items as it was, so setField still has the old list to work
    // from.
    items[found - m_items.cbegin()] = action;
    if (setField(m_items, std::move(items), &ActionStore::itemsChanged))
        save();
}

void ActionStore::resetToBuiltIns() {
    setField(m_items, builtInActions(), &ActionStore::itemsChanged);
    save();
    storeSeededIds();
}

void ActionStore::load() {
    const auto stored =
        m_settings.readJsonList<QList<ActionDefinition>>(SettingsKeys::actionLibrary, decodeLibrary, {});
    // A stored empty array decodes without error but still leads to the built-ins.
    if (stored.status == decltype(stored)::Status::loaded && !stored.value.isEmpty()) {
        // Assigned without a signal: the constructor is still running, so nothing can be connected
        // yet.
        m_items = stored.value;
        seedMissingBuiltIns();
        return;
    }
    resetToBuiltIns();
}

// With "referral" and "followUp" stored and offered, "literatureReview" is neither offered nor
// present, so it is appended; once its id is recorded, later loads leave it alone.
void ActionStore::seedMissingBuiltIns() {
    // Libraries from before the seeded list existed were made with these two, so they count as offered.
    const auto seeded = m_settings.readJsonList<QStringList>(SettingsKeys::actionLibrarySeededIds, decodeIds,
                                                             {QStringLiteral("referral"), QStringLiteral("followUp")});
    const QSet<QString> offered(seeded.value.cbegin(), seeded.value.cend());
    QList<ActionDefinition> items = m_items;
    for (const ActionDefinition& builtIn : builtInActions()) {
        const bool present = std::any_of(m_items.cbegin(), m_items.cend(),
                                         [&builtIn](const ActionDefinition& item) { return item.id == builtIn.id; });
        // The presence test prevents a second item with the same id, since lookups by id stop at
        // the first match.
        if (!offered.contains(builtIn.id) && !present)
            items.append(builtIn);
    }
    if (setField(m_items, std::move(items), &ActionStore::itemsChanged))
        save();
    // Runs even when nothing was appended, and after save(), so the library is written before its
    // new ids count as offered.
    storeSeededIds();
}

void ActionStore::save() {
    QJsonArray array;
    for (const ActionDefinition& action : m_items)
        array.append(action.toJson());
    m_saving.write(SettingsKeys::actionLibrary, QJsonDocument(array));
}

void ActionStore::storeSeededIds() {
    QStringList ids;
    for (const ActionDefinition& action : builtInActions())
        ids.append(action.id);
    m_saving.write(SettingsKeys::actionLibrarySeededIds, QJsonDocument(QJsonArray::fromStringList(ids)));
}

} // namespace vantrel
