// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/AppearanceSettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vantrel {

class Settings;

/**
 * The "Appearance" tab: the note's font design and size and the editor's line numbers, each written the
 * moment its control changes, with a live preview of the font. Changes made elsewhere (the line-number menu
 * command) show at once. `settings` must outlive the tab.
 */
class AppearanceSettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit AppearanceSettingsTab(Settings& settings, QWidget* parent = nullptr);

    static QString previewText();

private:
    void refresh();

    AppearanceSettings m_appearance;
    QComboBox* m_design;
    QSlider* m_size;
    QLabel* m_sizeLabel;
    QCheckBox* m_lineNumbers;
    QPushButton* m_reset;
    QLabel* m_preview;
};

} // namespace vantrel
