// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/**
 * Every test process runs with its own XDG config, data and cache folders (a temporary folder made before
 * main), so no test reads or writes the user's settings or application data.
 */
namespace vantrel::test {

/// The process's private root folder; removed when the process ends.
QString isolatedRoot();

/// Points TMPDIR at a folder under isolatedRoot() and returns it (empty when it cannot be made), so the
/// temporary files a test leaves behind are its own to see.
QString useIsolatedTemporaryFolder();

/// A fixture file under tests/fixtures.
QString fixturePath(const QString& name);

} // namespace vantrel::test
