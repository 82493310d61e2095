// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/ui/ApplicationLook.h"
#include "workspace/ui/ApplicationShell.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[]) {
    vantrel::log::installQtMessageFilter();
    QApplication app(argc, argv);
    // QApplication adopts the environment's locale; keep numbers with a full stop everywhere.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setDesktopFileName(QStringLiteral("com.vantrel.Vantrel"));
    Q_INIT_RESOURCE(resources);
    // One look for every window, sheet, popover and dialog, whatever the desktop's theme.
    vantrel::applyApplicationLook();

    // One application per user: a second launch (a menu entry, a vantrel: link) brings the running one forward
    // and hands it the link, such as the browser's return from the research service's sign-in.
    const QString instance = vantrel::SingleInstance::defaultName();
    if (vantrel::SingleInstance::handTo(instance,
                                        vantrel::SingleInstance::launchMessage(QApplication::arguments().mid(1)))) {
        vantrel::log::printDebugLine(QStringLiteral("Vantrel is already running: brought its window forward"));
        return 0;
    }

    vantrel::ApplicationShell shell(vantrel::Settings::shared());
    const vantrel::SingleInstance claim(instance, &shell, [&shell](const QString& message) {
        shell.openLaunch(vantrel::SingleInstance::launchArguments(message));
    });
    shell.start();
    return app.exec();
}
