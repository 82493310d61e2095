// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionDefinition.h"

#include "core/Json.h"

namespace vantrel {

// The switch has no default, so a compiler can warn about an enumerator without a case. Each one
// needs its case, since running past the switch is undefined behaviour.
QString rawValue(ActionType type) {
    switch (type) {
    case ActionType::document:
        return QStringLiteral("document");
    case ActionType::checklist:
        return QStringLiteral("checklist");
    case ActionType::search:
        return QStringLiteral("search");
    }
    Q_UNREACHABLE();
}

// Searching through rawValue() keeps one set of spellings for both directions. A new type must
// also join allActionTypes, or it would be written but not recognised when read back.
std::optional<ActionType> actionTypeFromRawValue(const QString& text) {
    for (ActionType type : allActionTypes) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

QString ActionDefinition::tabTitle(const std::optional<QString>& target) const {
    // An empty target counts as none, so a title never ends in a bare ": ". Prefix "Letter" with
    // target "GP" gives "Letter: GP".
    if (target && !target->isEmpty())
        return tabTitlePrefix + QStringLiteral(": ") + *target;
    return tabTitlePrefix;
}

QJsonObject ActionDefinition::toJson() const {
    // These keys are the stored format and must stay the same as those fromJson() reads; renaming
    // one on either side breaks reading of saved actions.
    QJsonObject object{{"id", id},
                       {"label", label},
                       {"icon", icon},
                       {"detectionDescription", detectionDescription},
                       {"type", rawValue(type)},
                       {"generationPrompt", generationPrompt},
                       {"generationModelId", generationModelId},
                       {"tabTitlePrefix", tabTitlePrefix},
                       {"enabled", enabled}};
    json::putOptional(object, QStringLiteral("disambiguation"), disambiguation);
    json::putOptional(object, QStringLiteral("targetDescription"), targetDescription);
    return object;
}

ActionDefinition ActionDefinition::fromJson(const QJsonValue& value) {
    const json::ObjectReader reader(value, QStringLiteral("ActionDefinition"));
    ActionDefinition action;
    action.id = reader.string(QStringLiteral("id"));
    action.label = reader.string(QStringLiteral("label"));
    action.icon = reader.string(QStringLiteral("icon"));
    action.detectionDescription = reader.string(QStringLiteral("detectionDescription"));
    action.disambiguation = reader.optionalString(QStringLiteral("disambiguation"));
    action.targetDescription = reader.optionalString(QStringLiteral("targetDescription"));
    // The text is mapped before it is assigned, so an unknown type, "Document" with a capital
    // included, throws instead of leaving the struct's default of document.
    const std::optional<ActionType> type = actionTypeFromRawValue(reader.string(QStringLiteral("type")));
    if (!type)
        throw json::DecodeError("ActionDefinition: unknown type");
    action.type = *type;
    action.generationPrompt = reader.string(QStringLiteral("generationPrompt"));
    action.generationModelId = reader.string(QStringLiteral("generationModelId"));
    action.tabTitlePrefix = reader.string(QStringLiteral("tabTitlePrefix"));
    // A required key: the struct's default of true does not stand in when it is missing.
    action.enabled = reader.boolean(QStringLiteral("enabled"));
    return action;
}

} // namespace vantrel
