// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ClinicianProfileStore.h"

#include "core/Settings.h"

#include <QJsonDocument>

namespace vantrel {

ClinicianProfileStore& ClinicianProfileStore::shared() {
    static ClinicianProfileStore* store = [] {
        auto* made = new ClinicianProfileStore(Settings::shared());
        made->load();
        return made;
    }();
    return *store;
}

ClinicianProfileStore::ClinicianProfileStore(Settings& settings, QObject* parent)
    : ObservableObject(parent), m_settings(settings) {}

QString ClinicianProfileStore::key() { return QString(SettingsKeys::clinicianProfile); }

void ClinicianProfileStore::setProfile(ClinicianProfile profile) {
    setField(m_profile, std::move(profile), &ClinicianProfileStore::profileChanged);
}

void ClinicianProfileStore::load() {
    const std::optional<QString> text = m_settings.optionalString(key());
    if (!text)
        return;
    const QByteArray stored = text->toUtf8();
    const ClinicianProfile::Readable read = ClinicianProfile::readable(QJsonDocument::fromJson(stored).object());
    // A field that could not be read would be written over by the next save: the stored copy goes aside
    // first (and Settings tells the clinician), and the profile keeps every field that could be read.
    if (!read.complete)
        m_settings.keepAside(key(), stored);
    setProfile(read.profile);
}

void ClinicianProfileStore::save() { m_saving.write(key(), QJsonDocument(m_profile.toJson())); }

} // namespace vantrel
