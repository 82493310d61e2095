// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/**
 * Where the medication resources shipped with the application are found: the compiled-in resources, then
 * the installed data folder, then (development builds only) the source tree.
 */
namespace vantrel::MedicationResources {

/// The first of `folders` that holds `name` + "." + `extension`.
std::optional<QString> find(const QString& name, const QString& extension, const QStringList& folders);

/// find() over this build's folders.
std::optional<QString> find(const QString& name, const QString& extension);

} // namespace vantrel::MedicationResources
