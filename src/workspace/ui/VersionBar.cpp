// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/VersionBar.h"

#include "platform/ui/BusySpinner.h"
#include "workspace/ImportProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

#include <cmath>

namespace vantrel {

namespace {

// Builds the row of chips and keeps it in step with the versions and selection it is given. Clicks
// only emit signals: the selection mark moves when the owner answers with setVersions(), which
// deletes the version chips and builds them anew if anything differs. The chips for enhancing and
// transcribing stay in the layout throughout and are shown or hidden in place. Selection lives in
// the dynamic property "selected" of the widgets, which chipTitles() reads back. The bar counts in
// thousandths because QProgressBar takes whole numbers.
constexpr int barSteps = 1000;

// Sets the property that style rules can match. An unset property also reads as false, so
// isValid() lets the first call through even when `selected` is false. A style does not look at a
// changed dynamic property by itself, hence unpolish and polish; the early return spares that work
// when nothing changed.
void setSelected(QWidget* chip, bool selected) {
    if (chip->property("selected").toBool() == selected && chip->property("selected").isValid())
        return;
    chip->setProperty("selected", selected);
    chip->style()->unpolish(chip);
    chip->style()->polish(chip);
}

QPushButton* chipButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QStringLiteral("versionChip"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Members are initialised in the order the header declares them, so m_transcribing must stay
// declared before the spinner, bar and label that take it as their parent.
VersionBar::VersionBar(QWidget* parent)
    : QWidget(parent), m_chips(new QHBoxLayout(this)), m_original(chipButton(QStringLiteral("Original"), this)),
      m_enhancePlace(new QWidget(this)), m_transcribing(new QWidget(this)),
      m_transcribingSpinner(new BusySpinner(m_transcribing)), m_transcribingBar(new QProgressBar(m_transcribing)),
      m_transcribingText(new QLabel(m_transcribing)) {
    m_chips->setContentsMargins(2, 0, 2, 0);
    m_chips->setSpacing(6);
    m_chips->addWidget(m_original);
    m_enhancePlace->setVisible(false);
    m_chips->addWidget(m_enhancePlace);
    auto* transcribingLayout = new QHBoxLayout(m_transcribing);
    transcribingLayout->setContentsMargins(10, 5, 10, 5);
    transcribingLayout->setSpacing(6);
    m_transcribingBar->setRange(0, barSteps);
    m_transcribingBar->setTextVisible(false);
    m_transcribingBar->setFixedSize(90, 6);
    m_transcribingBar->setObjectName(QStringLiteral("transcriptionProgress"));
    m_transcribingBar->setAccessibleName(QStringLiteral("Transcription progress"));
    transcribingLayout->addWidget(m_transcribingSpinner);
    transcribingLayout->addWidget(m_transcribingBar);
    transcribingLayout->addWidget(m_transcribingText);
    // Starts with the spinner and no bar, as before a file's length is known. The chip around them
    // stays hidden until setTranscribingFile(true).
    setFileImportProgress(std::nullopt);
    m_transcribing->setObjectName(QStringLiteral("transcribingFileChip"));
    m_transcribing->setVisible(false);
    m_chips->addWidget(m_transcribing);
    m_chips->addStretch();
    connect(m_original, &QPushButton::clicked, this, &VersionBar::originalSelected);
    // Marks "Original" as selected from the start.
    setVersions({}, std::nullopt);
}

// Equal input returns early and keeps the widgets, and with them the keyboard focus. m_built lets
// the constructor's call through: its empty list and empty id equal the members' initial values.
// Any real change deletes every version chip, so pointers from chip() and removeButton() do not
// survive it.
void VersionBar::setVersions(const QList<TranscriptVersion>& versions, const std::optional<QUuid>& selectedId) {
    if (m_built && versions == m_versions && selectedId == m_selected)
        return;
    m_built = true;
    m_versions = versions;
    m_selected = selectedId;
    qDeleteAll(m_versionChips);
    m_versionChips.clear();
    // Index 0 of the layout is "Original". Two versions go in at 1 and 2, each pushing the enhance
    // place, the transcribing chip and the stretch further right.
    int position = 1;
    for (const TranscriptVersion& version : versions) {
        auto* chip = new QWidget(this);
        chip->setObjectName(QStringLiteral("versionChipBox"));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        QPushButton* title = chipButton(version.title, chip);
        title->setProperty("versionId", version.id);
        auto* remove = new QPushButton(QStringLiteral("\u00d7"), chip);
        remove->setObjectName(QStringLiteral("removeVersion"));
        remove->setProperty("versionId", version.id);
        remove->setFlat(true);
        remove->setToolTip(QStringLiteral("Delete this version"));
        remove->setAccessibleName(QStringLiteral("Delete ") + version.title);
        remove->setFixedWidth(22);
        // Out of the Tab chain: Tab then Space must not delete a version. The keyboard deletes with Delete on
        // the chip instead.
        remove->setFocusPolicy(Qt::NoFocus);
        auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), title);
        // Only the chip with the focus answers Delete. With a window-wide context the chips' equal
        // shortcuts would be ambiguous, and none would say which version is meant.
        deleteKey->setContext(Qt::WidgetShortcut);
        title->setToolTip(QStringLiteral("Press Delete to delete this version"));
        layout->addWidget(title);
        layout->addWidget(remove);
        // Copied into the slots, which run long after the loop's reference is gone.
        const QUuid id = version.id;
        connect(title, &QPushButton::clicked, this, [this, id] { Q_EMIT versionSelected(id); });
        connect(remove, &QPushButton::clicked, this, [this, id] { Q_EMIT versionRemoved(id); });
        connect(deleteKey, &QShortcut::activated, this, [this, id] { Q_EMIT versionRemoved(id); });
        // Box and title both carry the mark: style rules can match either, and chipTitles() reads
        // the box's.
        setSelected(chip, selectedId == id);
        setSelected(title, selectedId == id);
        m_chips->insertWidget(position++, chip);
        m_versionChips.append(chip);
    }
    setSelected(m_original, !selectedId.has_value());
}

void VersionBar::setTranscribingFile(bool transcribing) { m_transcribing->setVisible(transcribing); }

// Switches between spinner and bar. A fraction of 0.4567 becomes 456.7 steps, rounded to 457;
// without progress the bar goes back to 0, so a later import does not start at the old value.
void VersionBar::setFileImportProgress(const std::optional<SessionStore::FileImportProgress>& progress) {
    m_transcribingSpinner->setVisible(!progress);
    m_transcribingBar->setVisible(progress.has_value());
    m_transcribingBar->setValue(progress ? int(std::lround(progress->fraction * barSteps)) : 0);
    m_transcribingText->setText(ImportProgress::chipText(progress));
}

// `chip` takes over the layout position, so later version chips are still inserted before it.
// replaceWidget() hands back the old layout item, which the caller must delete; the old widget is
// not deleted with it and goes separately.
void VersionBar::placeEnhanceProgress(QWidget* chip) {
    delete m_chips->replaceWidget(m_enhancePlace, chip);
    delete m_enhancePlace;
    m_enhancePlace = chip;
}

QStringList VersionBar::chipTitles() const {
    QStringList titles{(m_original->property("selected").toBool() ? QStringLiteral("*") : QString()) +
                       m_original->text()};
    for (QWidget* chip : m_versionChips) {
        // The name matches the title button alone: the box is "versionChipBox" and the cross
        // "removeVersion". Renaming the button in chipButton() would leave a null pointer here.
        const auto* title = chip->findChild<QPushButton*>(QStringLiteral("versionChip"));
        titles.append((chip->property("selected").toBool() ? QStringLiteral("*") : QString()) + title->text());
    }
    return titles;
}

// No id means "Original"; an id that no chip carries gives null.
QPushButton* VersionBar::chip(const std::optional<QUuid>& versionId) const {
    if (!versionId)
        return m_original;
    for (QWidget* chip : m_versionChips)
        for (auto* button : chip->findChildren<QPushButton*>(QStringLiteral("versionChip")))
            if (button->property("versionId").toUuid() == *versionId)
                return button;
    return nullptr;
}

QPushButton* VersionBar::removeButton(const QUuid& versionId) const {
    for (QWidget* chip : m_versionChips)
        for (auto* button : chip->findChildren<QPushButton*>(QStringLiteral("removeVersion")))
            if (button->property("versionId").toUuid() == versionId)
                return button;
    return nullptr;
}

} // namespace vantrel
