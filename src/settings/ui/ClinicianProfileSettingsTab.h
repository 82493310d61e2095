// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ProfileDraft.h"

#include <QWidget>

class QFormLayout;
class QLabel;
class QPlainTextEdit;

namespace vantrel {

class ClinicianProfileStore;

/**
 * The "Profile" tab: the letterhead details that sign generated letters, edited as a draft taken from the
 * store when the tab is made (showing it writes nothing) and saved on every keystroke, with a live preview of
 * the signature block. `store` must outlive the tab.
 */
class ClinicianProfileSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit ClinicianProfileSettingsTab(ClinicianProfileStore& store, QWidget* parent = nullptr);

private:
    void addLineField(QFormLayout* form, const QString& label, ProfileDraft::Field field, const QString& placeholder,
                      const QString& objectName);
    void fitAddressHeight();
    void refreshPreview();

    ProfileDraft m_draft;
    QPlainTextEdit* m_address;
    QLabel* m_preview;
};

} // namespace vantrel
