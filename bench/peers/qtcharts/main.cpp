// The Qt Charts peer of velmora-bench: the same counts at the same rate into a Qt
// Charts live plot of the same size, timed as the console is timed.
#include "ChartsLivePlot.h"
#include "PeerRun.h"

int main(int argc, char **argv)
{
    return run_peer(argc, argv, QStringLiteral("Qt Charts fed like the console."),
        [](int length, const QSize &size) {
            return std::make_unique<ChartsLivePlot>(length, size);
        });
}
