// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/UnreadableSettingsNotice.h"

#include "core/Settings.h"
#include "platform/ui/UnsavedChangeNotice.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace vantrel {

// Shows at most one warning box over `window`, chosen by which failure the settings report. The
// folder failure is tested first and returns, so a box offering to move the file aside never opens
// when the folder itself cannot be used. Each box is opened with open(), which returns at once:
// the caller goes on while the box is up, and the box deletes itself on closing. What the
// clinician chooses is therefore handled later, in the replace button's slot, which still uses
// `settings` and `window`.
void tellWhenTheSettingsDidNotRead(Settings& settings, QWidget* window) {
    if (settings.folderFailure()) {
        // Moving the file aside, or any other step in this folder, could only fail: the notice offers none.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Your settings"),
                                    QStringLiteral("Your settings cannot be saved"), QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("unusableSettingsFolderNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(*settings.folderFailure() +
                                QStringLiteral(" Until then Vantrel starts from what it could read, or its built-in "
                                               "settings, and your changes apply only until you quit."));
        box->open();
        return;
    }
    if (!settings.readFailure())
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Your settings"),
                                QStringLiteral("Your settings could not be read"), QMessageBox::NoButton, window);
    box->setObjectName(QStringLiteral("unreadableSettingsNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // arg() applies to the literal alone, so a percent sign in the failure text is left as it is.
    // Both values go in through one call, so a "%2" inside the first would not be replaced by the
    // second.
    box->setInformativeText(
        *settings.readFailure() +
        QStringLiteral(" Vantrel starts from its built-in settings: your changes apply until you quit, and nothing "
                       "is written over the file. Keep it to fix or remove it, then restart Vantrel; or choose %1: "
                       "the file is moved aside, unchanged, to %2, and your settings are saved from now on.")
            .arg(UnsavedChangeNotice::replaceButtonText(), settings.unreadableFileAside()));
    QPushButton* replace = box->addButton(UnsavedChangeNotice::replaceButtonText(), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("replaceUnreadableSettings"));
    // Return keeps the file, as this is the default button; Escape does too, as it is the only
    // button with the reject role.
    box->setDefaultButton(box->addButton(QStringLiteral("Keep the File"), QMessageBox::RejectRole));
    // With `window` as the context object, the slot is dropped if the window goes first. The click
    // closes the box, so a failed move needs a second one; success shows nothing more.
    QObject::connect(replace, &QPushButton::clicked, window, [&settings, window] {
        if (settings.replaceUnreadableFile())
            return;
        auto* failed = new QMessageBox(QMessageBox::Warning, QStringLiteral("Your settings"),
                                       QStringLiteral("%1 could not be moved aside, so your settings are still not "
                                                      "saved. Fix or remove it, then restart Vantrel.")
                                           .arg(settings.fileName()),
                                       QMessageBox::Ok, window);
        failed->setAttribute(Qt::WA_DeleteOnClose);
        failed->open();
    });
    box->open();
}

} // namespace vantrel
