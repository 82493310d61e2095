// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AppearanceSettings.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "settings/DictationFontDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

/// Beyond this a stray stored size would only make the preview's layout unusable.
constexpr double largestPreviewSize = 400;

} // namespace

QString AppearanceSettings::fontDesignRaw() const { return m_settings.value(SettingsKeys::dictationFontDesign); }

void AppearanceSettings::setFontDesignRaw(const QString& raw) {
    m_settings.setValue(SettingsKeys::dictationFontDesign, raw);
}

// Handed back exactly as stored, so it may lie outside 11 to 28 or be NaN; pass it through
// sizeLabel, sliderSize or previewSize before showing it.
double AppearanceSettings::fontSize() const { return m_settings.value(SettingsKeys::dictationFontSize); }

void AppearanceSettings::setFontSize(int points) {
    // Out-of-range sizes are pulled to the nearest limit rather than refused: 40 is stored as 28.
    m_settings.setValue(SettingsKeys::dictationFontSize, double(std::clamp(points, smallestSize, largestSize)));
}

bool AppearanceSettings::showLineNumbers() const { return m_settings.value(SettingsKeys::editorShowLineNumbers); }

void AppearanceSettings::setShowLineNumbers(bool on) { m_settings.setValue(SettingsKeys::editorShowLineNumbers, on); }

int AppearanceSettings::designRow() const {
    const std::optional<DictationFontDesign> design = dictationFontDesignFromRawValue(fontDesignRaw());
    if (!design)
        return -1;
    // The row is the design's index in allDictationFontDesigns, so reordering that array moves the
    // picker's rows.
    return int(std::find(allDictationFontDesigns.begin(), allDictationFontDesigns.end(), *design) -
               allDictationFontDesigns.begin());
}

void AppearanceSettings::resetToDefaults() {
    setFontDesignRaw(SettingsKeys::dictationFontDesign.fallback);
    setFontSize(defaultSize);
}

bool AppearanceSettings::isAppearanceKey(const QString& key) {
    return key == SettingsKeys::dictationFontDesign.name || key == SettingsKeys::dictationFontSize.name ||
           key == SettingsKeys::editorShowLineNumbers.name;
}

QString AppearanceSettings::sizeLabel(double stored) {
    // Converting a double outside the integers to one is undefined: such sizes read as the slider shows them.
    const double whole = std::trunc(stored);
    // isfinite turns away NaN and infinities, the bounds turn away the rest. 15.9 reads "15 pt"
    // although sliderSize gives 16; 1e12 does not fit and reads "28 pt".
    const bool fits = std::isfinite(whole) && whole >= double(std::numeric_limits<int>::min()) &&
                      whole <= double(std::numeric_limits<int>::max());
    return QStringLiteral("%1 pt").arg(fits ? int(whole) : sliderSize(stored));
}

int AppearanceSettings::sliderSize(double stored) {
    // NaN has to leave before the clamp: it compares false with both limits, would come through
    // unchanged, and converting it to int is undefined.
    if (std::isnan(stored))
        return defaultSize;
    // Clamped while still a double, so infinity becomes 28 before the conversion. Halves round
    // away from zero: 14.5 gives 15.
    return int(std::clamp(std::round(stored), double(smallestSize), double(largestSize)));
}

double AppearanceSettings::previewSize(double stored) {
    // Small sizes and fractions are kept: 6.5 previews as 6.5. Zero and -3 fall back to 11, 401 to
    // 28.
    if (std::isfinite(stored) && stored > 0 && stored <= largestPreviewSize)
        return stored;
    return sliderSize(stored);
}

} // namespace vantrel
