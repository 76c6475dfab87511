/*
 * Lays out marker labels in one pass. Every marker is first reset to row 0, with no count, and is
 * shown only if it is visible. The visible ones are then taken left to right by x, and each goes
 * into the first row whose last label ends at least GAP pixels before its left edge.
 */
#include "MarkerLabelLayout.h"

#include "MarkerLine.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

void MarkerLabelLayout::arrange(std::span<MarkerLine *const> markers)
{
    std::vector<MarkerLine *> shown;
    shown.reserve(markers.size());
    for (MarkerLine *marker : markers) {
        marker->setLabelRow(0);
        marker->setLabelStandsFor(0);
        marker->setLabelShown(marker->isVisible());
        if (marker->isVisible())
            shown.push_back(marker);
    }
    // Equal moments keep the order they came in.
    std::stable_sort(shown.begin(), shown.end(),
        [](const MarkerLine *a, const MarkerLine *b) { return a->x() < b->x(); });

    // The right edge of the last label in each row.
    std::array<int, MAX_ROWS> ends;
    ends.fill(std::numeric_limits<int>::min());
    MarkerLine *last_placed = nullptr;
    for (MarkerLine *marker : shown) {
        // After the reset the rect is at row 0, but the row only moves it down, so its left edge
        // and, once placed, its right edge are what they will be at any row.
        const int left = marker->labelRect().left();
        // For example, with ends {120, min, min, min} and left 110, row 0 fails because 124 > 110,
        // and row 1 takes the label.
        const auto row
            = std::find_if(ends.begin(), ends.end(), [left](int end) { return end + GAP <= left; });
        if (row == ends.end()) {
            marker->setLabelShown(false);
            if (last_placed) {
                // Counting one more lengthens the shown label's text, for example from "lamp on"
                // to "lamp on (+1)", so its row ends further right and can push later labels down
                // or out.
                last_placed->setLabelStandsFor(last_placed->labelStandsFor() + 1);
                // Its longer text may reach further right.
                ends[size_t(last_placed->labelRow())] = last_placed->labelRect().right();
            }
            continue;
        }
        marker->setLabelRow(int(row - ends.begin()));
        *row = marker->labelRect().right();
        last_placed = marker;
    }
}
