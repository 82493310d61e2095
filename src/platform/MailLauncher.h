// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>

#include <functional>

class QObject;

namespace vantrel {

/**
 * Hands a mailto link to the desktop's mail program through xdg-email and reports whether it took it.
 * Starting the launcher is not enough: with no mail program configured it starts and fails seconds later,
 * so the report waits for its exit status. A launcher that starts a mail program may wait for it to close;
 * the report then comes when it does. `done` runs once on `context`'s thread, never after `context` is gone.
 */
void openMailDraft(const QUrl& mailto, QObject* context, std::function<void(bool opened)> done);

} // namespace vantrel
