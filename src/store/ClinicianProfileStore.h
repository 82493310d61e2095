// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Observable.h"
#include "core/SettingsSaving.h"
#include "records/ClinicianProfile.h"

namespace vantrel {

class Settings;

/**
 * The one clinician profile of the application, kept as JSON under "clinicianProfile.v1" in the settings.
 * Unlike the other stores it saves only when save() is called: the profile tab edits a draft, sets it and
 * then saves. A stored value that cannot be read whole gives every field that can be read (the default for
 * the others), and is first kept aside in the settings (Settings::keepAside), so no save writes over it.
 *
 * GUI thread only.
 */
class ClinicianProfileStore : public ObservableObject {
    Q_OBJECT

public:
    /// The application's store, made and loaded on first use.
    static ClinicianProfileStore& shared();

    /// A store holding the default profile; call load() to read the stored one.
    explicit ClinicianProfileStore(Settings& settings, QObject* parent = nullptr);

    static QString key();

    const ClinicianProfile& profile() const { return m_profile; }
    /// Replaces the profile (notifies only on a change); does not save.
    void setProfile(ClinicianProfile profile);

    void load();
    void save();

    /// How this store's latest write went: the tab where the change was made says when it did not reach the disk.
    SettingsSaving& saving() { return m_saving; }

Q_SIGNALS:
    void profileChanged();

private:
    Settings& m_settings;
    ClinicianProfile m_profile;
    SettingsSaving m_saving{m_settings};
};

} // namespace vantrel
