// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace vantrel {

/// What an action produces.
enum class ActionType { document, checklist, search };

inline constexpr std::array allActionTypes{ActionType::document, ActionType::checklist, ActionType::search};

/// The stored text of `type` ("document", "checklist", "search").
QString rawValue(ActionType type);
/// The type stored as `text`; nothing for any other text (exact, case-sensitive).
std::optional<ActionType> actionTypeFromRawValue(const QString& text);

/**
 * One clinical action of the library: how the intent model recognises it, what it produces and how the
 * produced note version is written and titled. Stored as a JSON object keyed by the field names.
 */
struct ActionDefinition {
    QString id;                               ///< returned by the intent model as an intent's kind
    QString label;                            ///< shown on chips and in the templates picker
    QString icon;                             ///< symbol name, resolved through the shared icon map
    QString detectionDescription;             ///< the clause after the id in the intent prompt's kind list
    std::optional<QString> disambiguation;    ///< one sentence telling this kind from a neighbour
    std::optional<QString> targetDescription; ///< how the model fills the intent's target for this kind
    ActionType type = ActionType::document;
    QString generationPrompt;  ///< system prompt of a document action; empty for the others
    QString generationModelId; ///< empty means the generator's default model
    QString tabTitlePrefix;
    bool enabled = true;

    /// `tabTitlePrefix`, followed by ": " and the target (as given) when there is a non-empty one.
    QString tabTitle(const std::optional<QString>& target) const;

    QJsonObject toJson() const;
    /// Throws json::DecodeError unless every required key holds a value of its type and `type` is known;
    /// the two optional texts may be missing or null.
    static ActionDefinition fromJson(const QJsonValue& value);

    bool operator==(const ActionDefinition&) const = default;
};

} // namespace vantrel
