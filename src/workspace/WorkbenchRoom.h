// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantrel {

/**
 * Who gets how much of the workbench's height: the notices (banners, the recipient chip) and the open diagnostics'
 * rows share what the page's view leaves above the note's first lines. The note gives its room first: every notice
 * shows whole while the note keeps its lines in view. Where the view is too short for that, the notices keep a few
 * lines of their own (scrolling within them), then the rows. When a notice comes, the page is scrolled so that the
 * notices stand in its view with the note's lines; only what the notices and rows cannot give scrolls them out of
 * it. Otherwise the page scrolls only down, as far as the note's lines need. A pure
 * function of the sizes, all in pixels, so a notice that comes after the window was laid out is given its room and
 * its place on the screen exactly as one there at start.
 */
class WorkbenchRoom {
public:
    /// The note's lines that stay in view below the notices and the open diagnostics.
    static constexpr int noteLinesKept = 4;
    /// What the notices (and at least their buttons) and the open rows keep of their own height, in their lines,
    /// when the note needs room.
    static constexpr int noticeLinesKept = 2;
    static constexpr int rowLinesKept = 2;
    /// The share of the view the open rows take at most: 1 / this.
    static constexpr int rowsShareDivisor = 4;

    struct Sizes {
        int view = 0;     ///< the page's visible height
        int scrolled = 0; ///< how far the page is scrolled down
        /// From the page's top to the note's first line, the notices and the open rows left out.
        int aboveNote = 0;
        int noticesTop = 0;   ///< from the page's top to the notices' top
        int noteLine = 0;     ///< the note's line spacing; half a line of the editor's inset stands above the lines
        int noticesWhole = 0; ///< the height that shows every notice whole; 0 when none is shown
        int noticeLine = 0;
        /// The most height a shown notice needs from its top to show its buttons whole.
        int noticeActionsEnd = 0;
        int rowsWhole = 0; ///< the height that shows every open row; 0 while the diagnostics are closed
        int rowLine = 0;
        /// The diagnostics are opening: their rows take their share, and the page scrolls the note into view.
        bool rowsOpening = false;
        /// A notice has come: the page goes back up to the notices where it was scrolled past them.
        bool noticeCame = false;
    };

    struct Heights {
        int notices = 0;
        int rows = 0;
        /// Where the page is scrolled to: never further than needed from where it was for the note's kept lines,
        /// and for the notices with them when one came.
        int scrolled = 0;
    };

    static Heights share(const Sizes& sizes);
};

} // namespace vantrel
