// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ModelChoices.h"
#include "settings/StatusLine.h"

#include <QColor>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;

/// Pieces every settings tab draws the same way.
namespace vantrel::SettingsPage {

/// Gives `tab` a column that scrolls when the window is too short for it; the tab's sections go into it.
QVBoxLayout* scrollingColumn(QWidget* tab);

/// An explanatory caption (captionLabel, shared with the tabs of other subsystems).
QLabel* caption(const QString& text, QWidget* parent);
/// A caption in the orange of something missing, for warnings.
QLabel* warningCaption(const QString& text, QWidget* parent);

/// The colour of a status row's tone: green, orange or red.
QColor toneColor(StatusLine::Tone tone);

/// Fills a model picker with one row per choice (modelOptionLabel), each carrying the model id.
void addModelOptions(QComboBox* picker, const QList<ModelChoice>& choices);
/// Selects the row carrying `modelId`; none selected when no row carries it.
void selectModel(QComboBox* picker, const QString& modelId);

} // namespace vantrel::SettingsPage
