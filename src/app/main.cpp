// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/ui/ApplicationLook.h"
#include "resources/ApplicationFolders.h"
#include "workspace/ui/ApplicationShell.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[]) {
    // Before anything is written: the clinician's data is readable by no other local user.
    vantrel::ApplicationFolders::keepPrivate();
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

    // One application per user, claimed before anything touches its data: a second launch (a menu entry, a
    // vantrel: link) brings the running one forward and hands it the link, such as the browser's return from
    // the research service's sign-in.
    vantrel::SingleInstance claim(vantrel::SingleInstance::defaultNames(),
                                  vantrel::SingleInstance::launchMessage(QApplication::arguments().mid(1)));
    switch (claim.role()) {
    case vantrel::SingleInstance::Role::holder:
    case vantrel::SingleInstance::Role::alone:
        break;
    case vantrel::SingleInstance::Role::handedOver:
        vantrel::log::printDebugLine(QStringLiteral("Vantrel is already running: brought its window forward"));
        return 0;
    case vantrel::SingleInstance::Role::unanswered:
        vantrel::log::printDebugLine(
            claim.keptMessage()
                ? QStringLiteral("Vantrel is already running but does not answer: its window was not brought forward. "
                                 "The link is kept and opened when Vantrel next starts.")
                : QStringLiteral(
                      "Vantrel is already running but does not answer: its window was not brought forward."));
        return 1;
    }

    vantrel::ApplicationShell shell(vantrel::Settings::shared());
    claim.receive(&shell, [&shell](const QString& message) {
        shell.openLaunch(vantrel::SingleInstance::launchArguments(message));
    });
    shell.start();
    return app.exec();
}
