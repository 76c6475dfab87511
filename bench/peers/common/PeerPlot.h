#pragma once

// A peer's live plot, fed one count at a time as the bench feeds the console.
class PeerPlot
{
public:
    virtual ~PeerPlot() = default;

    virtual void append(int count) = 0;
    // Draws now, settling any redraw scheduled.
    virtual void redraw() = 0;
    virtual int redraws() const = 0;
};
