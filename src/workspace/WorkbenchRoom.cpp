// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/WorkbenchRoom.h"

#include <algorithm>

namespace vantrel {

WorkbenchRoom::Heights WorkbenchRoom::share(const Sizes& sizes) {
    const int noteLeast = noteLinesKept * sizes.noteLine + sizes.noteLine / 2;
    // The page's view from where it is scrolled to; with notices, from their top, wherever the page is scrolled: a
    // control the focus scrolls to neither gives them room nor takes it.
    const int viewTop = sizes.noticesWhole > 0 ? sizes.noticesTop : sizes.scrolled;
    // What that view shows above the note's kept lines.
    const int room = viewTop + sizes.view - sizes.aboveNote - noteLeast;
    const int rowsLeast = std::min(sizes.rowsWhole, rowLinesKept * sizes.rowLine);
    const int noticesLeast =
        std::min(sizes.noticesWhole, std::max(noticeLinesKept * sizes.noticeLine, sizes.noticeActionsEnd));
    Heights heights;
    heights.notices = std::clamp(room - rowsLeast, noticesLeast, sizes.noticesWhole);
    // As they open, the rows take their share and the page scrolls the note's lines into view below them: what
    // comes later takes its room from them, not from the note.
    const int rowsShare = std::min(sizes.rowsWhole, sizes.view / rowsShareDivisor);
    heights.rows = std::max(rowsLeast, sizes.rowsOpening ? rowsShare : std::min(room - heights.notices, rowsShare));
    const int linesEnd = sizes.aboveNote + heights.notices + heights.rows + noteLeast;
    // The page goes back up to the notices only as one comes; else it scrolls only down, for the note's lines.
    heights.scrolled =
        std::max(sizes.noticeCame ? std::min(sizes.scrolled, viewTop) : sizes.scrolled, linesEnd - sizes.view);
    return heights;
}

} // namespace vantrel
