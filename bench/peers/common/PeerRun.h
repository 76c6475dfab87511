#pragma once

#include "PeerPlot.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

using PeerPlotFactory = std::function<std::unique_ptr<PeerPlot>(int length, const QSize &size)>;

// The whole of a C++ peer's run as velmora-bench starts it: the options of every
// program of the comparison, the plot filled to its length and drawn once, the same
// counts at the same rate timed as the console is timed, then one line
// "RESULT {json}" with the figures under the console's keys.
int run_peer(int argc, char **argv, const QString &description, const PeerPlotFactory &makePlot);
