// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/SmartEdit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

/**
 * The stored JSON form of smart edits. Keys are field names; enumerations with payloads are tagged objects
 * ("type", or "kind" for the scope); dates are ISO 8601 in UTC with whole seconds and "Z"; absent optionals
 * are left out. Decoders are strict and throw json::DecodeError, except for the scope, which reads anything
 * it does not recognise as global.
 */
namespace vantrel::smartedit {

QString isoSeconds(const QDateTime& date);
/// Reads only the form isoSeconds writes; an invalid QDateTime for anything else.
QDateTime fromIsoSeconds(const QString& text);

QJsonObject encode(const DeterministicRule& rule);
QJsonObject encode(const SmartEdit& edit);
QJsonArray encode(const QList<SmartEdit>& edits);

DeterministicRule decodeRule(const QJsonValue& value);
SmartEdit decodeSmartEdit(const QJsonValue& value);
QList<SmartEdit> decodeSmartEdits(const QJsonValue& value);

} // namespace vantrel::smartedit
