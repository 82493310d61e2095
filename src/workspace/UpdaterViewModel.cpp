// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/UpdaterViewModel.h"

#include "core/Async.h"

namespace vantrel {

// Keeps a copy of the updater's flag: the first read and each later change both end in apply(),
// which signals only when the value differs.
UpdaterViewModel::UpdaterViewModel(std::unique_ptr<SoftwareUpdater> updater, QObject* parent)
    : QObject(parent), m_updater(updater ? std::move(updater) : SoftwareUpdater::createDefault()) {
    connect(m_updater.get(), &SoftwareUpdater::canCheckForUpdatesChanged, this, &UpdaterViewModel::apply,
            Qt::QueuedConnection);
    // Posted after the connection is made, so a change in between is not lost; the flag is read
    // when the posted call runs.
    postTo(this, [this] { apply(m_updater->canCheckForUpdates()); });
}

UpdaterViewModel::~UpdaterViewModel() = default;

void UpdaterViewModel::checkForUpdates() {
    if (m_canCheckForUpdates)
        m_updater->checkForUpdates();
}

void UpdaterViewModel::apply(bool canCheck) {
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged();
}

} // namespace vantrel
