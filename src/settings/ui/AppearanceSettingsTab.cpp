// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/AppearanceSettingsTab.h"

#include "core/Settings.h"
#include "editor/NoteFont.h"
#include "settings/DictationFontDesign.h"
#include "settings/ui/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace vantrel {

// Lays out the font, size and line-number controls and a preview, and ties them to the settings in
// a loop. A control's handler only writes its value through m_appearance; refresh, run when
// Settings reports an appearance key, then updates the controls, the size label and the preview.
// The same path therefore serves changes made here and elsewhere.
AppearanceSettingsTab::AppearanceSettingsTab(Settings& settings, QWidget* parent)
    : QWidget(parent), m_appearance(settings), m_design(new QComboBox(this)), m_size(new QSlider(Qt::Horizontal, this)),
      m_sizeLabel(new QLabel(this)), m_lineNumbers(new QCheckBox(QStringLiteral("Show line numbers"), this)),
      m_reset(new QPushButton(QStringLiteral("Reset to defaults"), this)), m_preview(new QLabel(previewText(), this)) {
    QVBoxLayout* layout = SettingsPage::scrollingColumn(this);

    auto* window = new QGroupBox(QStringLiteral("Dictation Window"), this);
    auto* form = new QFormLayout(window);
    m_design->setObjectName(QStringLiteral("fontDesign"));
    // Each row carries the design's raw value as item data, which the activated handler reads back
    // and stores, so the display name can change without touching what is stored.
    for (DictationFontDesign design : allDictationFontDesigns)
        m_design->addItem(displayName(design), rawValue(design));
    m_design->setAccessibleName(QStringLiteral("Font")); // else it reads as the chosen font
    form->addRow(QStringLiteral("Font"), m_design);

    m_size->setObjectName(QStringLiteral("fontSize"));
    m_size->setAccessibleName(QStringLiteral("Font size"));
    // The range is set before valueChanged is connected, so a value moved by the new limits is not
    // written to the settings.
    m_size->setRange(AppearanceSettings::smallestSize, AppearanceSettings::largestSize);
    m_size->setSingleStep(1);
    // A page step of 1 makes a click in the groove or Page Up move by one size, not by the
    // slider's larger default.
    m_size->setPageStep(1);
    m_sizeLabel->setObjectName(QStringLiteral("fontSizeLabel"));
    m_sizeLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_sizeLabel->setForegroundRole(QPalette::PlaceholderText);
    // A fixed width keeps the slider from changing length as the label's text changes.
    m_sizeLabel->setFixedWidth(48);
    m_sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_size, 1);
    sizeRow->addWidget(m_sizeLabel);
    form->addRow(QStringLiteral("Size"), sizeRow);

    m_lineNumbers->setObjectName(QStringLiteral("showLineNumbers"));
    form->addRow(m_lineNumbers);
    m_reset->setObjectName(QStringLiteral("resetAppearance"));
    QFont small = m_reset->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_reset->setFont(small);
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(m_reset);
    resetRow->addStretch();
    form->addRow(resetRow);
    layout->addWidget(window);

    auto* previewBox = new QGroupBox(QStringLiteral("Preview"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    m_preview->setWordWrap(true);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setContentsMargins(0, 4, 0, 4);
    previewLayout->addWidget(m_preview);
    layout->addWidget(previewBox);
    layout->addStretch();

    // activated fires only when the user picks a row, not when refresh sets the index.
    connect(m_design, &QComboBox::activated, this,
            [this](int row) { m_appearance.setFontDesignRaw(m_design->itemData(row).toString()); });
    // Unlike activated, valueChanged and toggled also fire on changes made by code, which is why
    // refresh blocks signals.
    connect(m_size, &QSlider::valueChanged, this, [this](int points) { m_appearance.setFontSize(points); });
    connect(m_lineNumbers, &QCheckBox::toggled, this, [this](bool on) { m_appearance.setShowLineNumbers(on); });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_appearance.resetToDefaults(); });
    // Other keys are skipped, so unrelated settings changes do not rebuild the preview font.
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (AppearanceSettings::isAppearanceKey(key))
            refresh();
    });
    // Fills the controls for the first time; until here they hold widget defaults.
    refresh();
}

QString AppearanceSettingsTab::previewText() {
    return QStringLiteral("The quick brown fox jumps over the lazy dog. 1234567890");
}

void AppearanceSettingsTab::refresh() {
    // Read once, so the slider, label and preview all derive from the same stored size, each
    // through its own conversion.
    const double stored = m_appearance.fontSize();
    // Without the blockers, showing a stored value would write it back through the handlers, and a
    // size the slider cannot show exactly would be replaced by the slider's value. They last until
    // the method returns.
    const QSignalBlocker designBlocker(m_design);
    const QSignalBlocker sizeBlocker(m_size);
    const QSignalBlocker lineBlocker(m_lineNumbers);
    m_design->setCurrentIndex(m_appearance.designRow());
    m_size->setValue(AppearanceSettings::sliderSize(stored));
    m_sizeLabel->setText(AppearanceSettings::sizeLabel(stored));
    m_lineNumbers->setChecked(m_appearance.showLineNumbers());
    m_preview->setFont(noteFont(m_appearance.fontDesignRaw(), AppearanceSettings::previewSize(stored)));
}

} // namespace vantrel
