#pragma once

#include <span>

class MarkerLine;

// Keeps the labels of marker lines readable where their moments lie close together or
// are the same: from left to right, each label takes the topmost of MAX_ROWS rows in
// which it clears the labels before it; a label with no room in any row is left out,
// and the last label shown before it counts it ("lamp on (+2)").
class MarkerLabelLayout
{
public:
    static constexpr int MAX_ROWS = 4;
    // Free pixels between labels side by side.
    static constexpr int GAP = 4;

    MarkerLabelLayout() = delete;

    // Places the labels of the visible markers for the plot's axes as they are now.
    static void arrange(std::span<MarkerLine *const> markers);
};
