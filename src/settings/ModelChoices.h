// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace vantrel {

/// One model a back end offers: (id sent to the service, label shown), the form LocalModelSpec::modelChoices has.
using ModelChoice = QPair<QString, QString>;

/// The models of the Bedrock proxy, in picker order.
QList<ModelChoice> bedrockModelChoices();
/// The models offered through OpenRouter, in picker order.
QList<ModelChoice> openRouterModelChoices();

/// One picker row: the text shown, and the model id it selects.
struct ModelOption {
    QString text;
    QString value;
    bool operator==(const ModelOption&) const = default;
};

/// The row of `choice`; the Bedrock, OpenRouter and local-model pickers all build their rows with it.
ModelOption modelOptionLabel(const ModelChoice& choice);

} // namespace vantrel
