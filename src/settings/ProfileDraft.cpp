// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ProfileDraft.h"

#include "store/ClinicianProfileStore.h"

namespace vantrel {

// Holds a copy of the stored profile and writes the whole copy back after each changed field, then
// saves.
ProfileDraft::ProfileDraft(ClinicianProfileStore& store) : m_store(store), m_draft(store.profile()) {}

void ProfileDraft::set(Field field, const QString& text) {
    // Text equal to the draft's returns here, so repeated change signals cause no extra save.
    if (m_draft.*field == text)
        return;
    m_draft.*field = text;
    m_store.setProfile(m_draft);
    m_store.save();
}

std::optional<QString> ProfileDraft::signaturePreview(const ClinicianProfile& profile) {
    if (profile.name.trimmed().isEmpty())
        return std::nullopt;
    return profile.signatureBlock();
}

QString ProfileDraft::noNamePreview() { return QStringLiteral("Enter your name to see how letters will be signed."); }

} // namespace vantrel
