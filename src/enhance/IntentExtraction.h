// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "records/DetectedIntent.h"

#include <QList>
#include <QString>

#include <functional>

namespace vantrel {

/**
 * What a model needs of the action library to find the clinician's intents in a text: the system prompt
 * built from the enabled actions, and the reader that turns the model's reply into intents, checked against
 * the text it was asked about (a reply it cannot read is an error). The reader may run on any thread.
 */
struct IntentExtraction {
    QString systemPrompt;
    std::function<Result<QList<DetectedIntent>>(const QString& reply, const QString& text)> parse;
};

} // namespace vantrel
