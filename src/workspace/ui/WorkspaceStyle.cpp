// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/WorkspaceStyle.h"

namespace vantrel::WorkspaceStyle {

// Qt style sheet text that WorkspaceView decodes with fromLatin1 and sets on itself, so it reaches
// that widget and its descendants and must stay plain ASCII. Rules find their widgets by strings:
// `#pill` matches the objectName set in code, and `vantrel--ModelBanner` is how Qt spells a class
// inside a namespace, so renaming either side silently drops the styling. Specificity outranks
// order: `QToolButton#record[active="true"]` keeps its red ground although the plain `QToolButton`
// rule follows it. Property selectors such as `[failed="true"]` are not re-evaluated until the
// widget is polished again. The transparent 2px borders reserve the focus ring's space, so focus
// changes only a colour, not the layout.
const char* const sheet = R"(
QLabel, QCheckBox, QToolButton, QPushButton { color: #233838; }
QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #7d928e; border-radius: 3px; background: white; }
QCheckBox::indicator:checked { background: #3d7a6c; border-color: #3d7a6c; image: url(:/icons/light/check.svg); }
QCheckBox::indicator:disabled { background: #eef3f2; border-color: #b4c4c1; }
QMenu { background: white; color: #233838; border: 1px solid #b4c4c1; padding: 4px; }
QMenu::item { padding: 5px 18px; }
QMenu::item:selected { background: #3d7a6c; color: white; }
QMenu::item:disabled { color: rgba(35,56,56,110); }
WorkspaceView, QScrollArea#page, QWidget#pageContent {
  background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #c2d6d1, stop:1 #697d80); }
QFrame#workbenchCard { background: rgba(255,255,255,184); border-radius: 28px; }
QFrame#noteCard { background: rgba(255,255,255,235); border-radius: 20px; }
QFrame#diagnosticsCard { background: rgba(255,255,255,140); border-radius: 12px; }
vantrel--ModelBanner { background: #e6f7f0; border-radius: 14px; }
vantrel--ModelBanner[failed="true"], vantrel--SavingPausedBanner, vantrel--RecoveredSessionBanner,
vantrel--CrashProtectionBanner {
  background: #fcf2e3; border-radius: 14px; }
QFrame#pdfBanner { background: #e6f7f0; border-radius: 14px; }
QFrame#sectionPicker { background: rgba(255,255,255,148); border-radius: 18px; }
QPushButton#sectionButton { border-radius: 14px; padding: 4px; font-size: 14px; font-weight: 600; color: #233838; }
QPushButton#sectionButton:checked { background: rgba(255,255,255,242); }
QFrame#pill { background: rgba(255,255,255,140); border-radius: 14px; }
QFrame#warningBanner { background: #fff5db; border: 1px solid rgba(255,149,0,102); border-radius: 10px; }
QLabel#warningText { color: #734200; }
QLabel#secondaryText { color: #4f5e5b; }
QLabel#groupTitle { color: #4f5e5b; font-size: 10px; font-weight: 600; }
QLabel#bannerTitle { font-weight: 600; }
QLabel#redactionBanner { color: #8c4d0d; }
QPushButton#versionChip { border-radius: 12px; padding: 5px 10px; background: rgba(255,255,255,140);
  color: #4d6661; font-weight: 600; }
QPushButton#versionChip[selected="true"] { background: #e0faf0; color: #33574f; }
QToolButton#record[active="true"] { background: rgba(255,0,0,46); border-radius: 10px; }
QToolButton { border-radius: 10px; background: #e0faf0; color: #335750; padding: 3px 4px; }
vantrel--WorkbenchToolbar QToolButton { padding: 1px 2px; border: 2px solid transparent; }
vantrel--WorkbenchToolbar QToolButton:focus { border-color: #3d7a6c; }
QToolButton:disabled { background: rgba(255,255,255,120); }
QToolButton#promptPicker { background: rgba(255,255,255,235); border-radius: 14px; padding: 6px 12px;
  border: 2px solid transparent; color: #233838; font-weight: 600; }
QToolButton#promptPicker:focus { border-color: #3d7a6c; }
)";

} // namespace vantrel::WorkspaceStyle
