// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsKeys.h"

#include <QString>

namespace vantrel {

class Settings;

/**
 * What the Appearance tab edits: the note's font design ("dictationFontDesign", any text; unknown ones draw
 * as the system design), its size in points ("dictationFontSize") and the editor's line numbers
 * ("editorShowLineNumbers"), all read and written straight through `settings`, which must outlive this.
 *
 * The stored size may have been written from outside the application, so every reading of it for display is
 * defined for any double: NaN, infinities and values beyond any integer included.
 */
class AppearanceSettings {
public:
    static constexpr int smallestSize = 11;
    static constexpr int largestSize = 28;
    static constexpr int defaultSize = int(SettingsKeys::dictationFontSize.fallback);

    explicit AppearanceSettings(Settings& settings) : m_settings(settings) {}

    QString fontDesignRaw() const;
    void setFontDesignRaw(const QString& raw);
    double fontSize() const;
    void setFontSize(int points);
    bool showLineNumbers() const;
    void setShowLineNumbers(bool on);

    /// The design picker's row of the stored text, -1 when it is none of the four.
    int designRow() const;
    /// Writes the system design and 15 points; the line numbers stay as they are.
    void resetToDefaults();

    /// Whether a change of the settings key `key` changes what the tab shows.
    static bool isAppearanceKey(const QString& key);

    /// "15 pt": the stored size with its fraction dropped; a size that is not finite or lies beyond the
    /// integers reads as the slider's size.
    static QString sizeLabel(double stored);
    /// The slider's position: the whole size nearest to `stored` within 11 to 28; the default for NaN.
    static int sliderSize(double stored);
    /// The preview's size: the stored one itself while it is a usable font size, else the slider's.
    static double previewSize(double stored);

private:
    Settings& m_settings;
};

} // namespace vantrel
