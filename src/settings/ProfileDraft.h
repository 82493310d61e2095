// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/ClinicianProfile.h"

#include <QString>

#include <optional>

namespace vantrel {

class ClinicianProfileStore;

/**
 * The Profile tab's draft of the clinician profile. It is copied from the store once, when made; making it
 * writes nothing. Each edit of a field, exactly as typed, is put into the store and saved at once, so the last
 * keystroke is already stored when the window closes. A change made to the store elsewhere does not reach
 * an existing draft. `store` must outlive the draft. GUI thread only.
 */
class ProfileDraft {
public:
    using Field = QString ClinicianProfile::*;

    explicit ProfileDraft(ClinicianProfileStore& store);

    const ClinicianProfile& value() const { return m_draft; }
    void set(Field field, const QString& text);

    /// The signature block letters will carry, or none while the trimmed name is empty (whatever else is filled).
    static std::optional<QString> signaturePreview(const ClinicianProfile& profile);
    static QString noNamePreview();

private:
    ClinicianProfileStore& m_store;
    ClinicianProfile m_draft;
};

} // namespace vantrel
