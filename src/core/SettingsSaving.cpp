// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SettingsSaving.h"

#include "core/Settings.h"

namespace vantrel {

// Carries one store's documents into the shared settings and tracks whether they reached the disk.
// Both the result of sync() and the settings' own signal end in written(), which keeps the
// failure.
SettingsSaving::SettingsSaving(Settings& settings, QObject* parent) : QObject(parent), m_settings(settings) {
    // One file holds every store's changes: whichever write succeeds has brought this store's to disk too.
    connect(&m_settings, &Settings::writeFailureChanged, this, [this] {
        // Only success is taken from here: a refusal may belong to another store's write.
        if (!m_settings.writeFailure())
            written(true);
    });
}

void SettingsSaving::write(QAnyStringView key, const QJsonDocument& document) {
    m_settings.writeJson(key, document);
    retry();
}

void SettingsSaving::retry() { written(m_settings.sync()); }

bool SettingsSaving::isPaused() const { return m_settings.readFailure().has_value(); }

bool SettingsSaving::isReadOnly() const { return m_settings.documentsReadOnly(); }

void SettingsSaving::replaceUnreadableFile() {
    if (m_settings.replaceUnreadableFile())
        retry();
}

void SettingsSaving::written(bool ok) {
    std::optional<QString> failure = ok ? std::nullopt : m_settings.writeFailure();
    // A repeated refusal with the same text, or one success after another, notifies nobody.
    if (failure == m_failure)
        return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

} // namespace vantrel
