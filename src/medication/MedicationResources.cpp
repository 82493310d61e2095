// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/MedicationResources.h"

#include <QCoreApplication>
#include <QFileInfo>

// The resources live in a static library: without this call the linker may drop them.
static void initMedicationResources() { Q_INIT_RESOURCE(medication); }

namespace vantrel::MedicationResources {

// The order of `folders` is the priority, as the search stops at the first hit. A folder bearing
// the wanted name is passed over.
std::optional<QString> find(const QString& name, const QString& extension, const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> find(const QString& name, const QString& extension) {
    // Must run before the lookup so that ":/medication" is registered. The helper sits outside the
    // namespaces because Q_INIT_RESOURCE cannot be used inside one.
    initMedicationResources();
    QStringList folders{QStringLiteral(":/medication")};
    // applicationDirPath() needs an application object, so without one the installed folder is
    // left out.
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vantrel/medication"));
#ifdef VANTREL_MEDICATION_SOURCE_RESOURCES
    folders.append(QStringLiteral(VANTREL_MEDICATION_SOURCE_RESOURCES));
#endif
    return find(name, extension, folders);
}

} // namespace vantrel::MedicationResources
