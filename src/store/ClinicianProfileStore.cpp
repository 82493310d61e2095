// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ClinicianProfileStore.h"

#include "core/Json.h"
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
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    const Result<ClinicianProfile> profile =
        json::decode<ClinicianProfile>([&] { return ClinicianProfile::fromJson(document.object()); });
    if (profile && document.isObject())
        setProfile(profile.value());
}

void ClinicianProfileStore::save() { m_settings.writeJson(key(), QJsonDocument(m_profile.toJson())); }

} // namespace vantrel
