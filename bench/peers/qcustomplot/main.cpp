// The QCustomPlot peer of velmora-bench: the console's plotting library alone, fed
// the same counts at the same rate into a plot of the same size, timed as the
// console is timed.
#include "CustomPlotLivePlot.h"
#include "PeerRun.h"

int main(int argc, char **argv)
{
    return run_peer(argc, argv, QStringLiteral("QCustomPlot fed like the console."),
        [](int length, const QSize &size) {
            return std::make_unique<CustomPlotLivePlot>(length, size);
        });
}
