#!/usr/bin/python3
"""The pyqtgraph peer of velmora-bench.

The same kind of counts at the same rate into a pyqtgraph live plot of the same
size, written as pyqtgraph recommends for live data: the newest counts in a numpy
ring, peak downsampling and clipping to the view, and setData at most once per
screen frame. Each reading is timed with the event processing it causes, as the
console is timed. Prints one line "RESULT {json}" with the console's keys.
"""

import argparse
import json
import os
import time

import numpy as np

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from PyQt6 import QtCore, QtWidgets  # noqa: E402
import pyqtgraph as pg  # noqa: E402

FRAME_MS = 16
# The counts of the console's simulated sensor in its first seconds: a dark level
# with Gaussian noise.
LEVEL = 1800
NOISE = 40


class LivePlot:
    def __init__(self, length, width, height):
        self.ring = np.zeros(length, dtype=np.int32)
        self.next = 0
        self.filled = 0
        self.x = np.arange(1, length + 1, dtype=np.float64)
        self.redraws = 0
        self.widget = pg.PlotWidget()
        self.widget.resize(width, height)
        self.widget.setDownsampling(auto=True, mode="peak")
        self.widget.setClipToView(True)
        self.curve = self.widget.plot(pen=pg.mkPen((0x41, 0x8F, 0xDE), width=3))
        self.widget.show()
        self.frame = QtCore.QTimer()
        self.frame.setSingleShot(True)
        self.frame.setInterval(FRAME_MS)
        self.frame.timeout.connect(self.redraw)

    def append(self, count):
        self.ring[self.next] = count
        self.next = (self.next + 1) % len(self.ring)
        self.filled = min(self.filled + 1, len(self.ring))
        if not self.frame.isActive():
            self.frame.start()

    def redraw(self):
        self.frame.stop()
        if self.filled < len(self.ring):
            values = self.ring[: self.filled]
        else:
            values = np.concatenate((self.ring[self.next:], self.ring[: self.next]))
        self.curve.setData(self.x[: self.filled], values)
        self.redraws += 1


def peak_resident_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024 / 1e6
    return 0.0


def quantile_ms(sorted_ns, q):
    rank = min(max(int(np.ceil(q * len(sorted_ns))), 1), len(sorted_ns)) - 1
    return sorted_ns[rank] / 1e6


def main():
    parser = argparse.ArgumentParser(description="pyqtgraph fed like the console.")
    parser.add_argument("--length", type=int, default=1000)
    parser.add_argument("--size", default="1000x500")
    parser.add_argument("--rate", type=float, default=10000)
    parser.add_argument("--seconds", type=float, default=5)
    args = parser.parse_args()
    width, height = (int(part) for part in args.size.split("x"))

    app = QtWidgets.QApplication([])
    plot = LivePlot(args.length, width, height)
    random = np.random.default_rng()
    for count in np.rint(random.normal(LEVEL, NOISE, args.length)).astype(np.int32):
        plot.ring[plot.next] = count
        plot.next = (plot.next + 1) % args.length
    plot.filled = args.length
    plot.redraw()
    app.processEvents()

    # Fed as velmora-bench feeds the console: readings that fell due while the
    # GUI thread was busy are delivered one after another, and the events are
    # processed after the last of them, as Qt delivers queued signals.
    period = int(1e9 / args.rate)
    steps = int(args.seconds * 1e9) // period
    counts = np.rint(random.normal(LEVEL, NOISE, steps)).astype(int).tolist()
    durations = np.zeros(steps, dtype=np.int64)
    redraws_before = plot.redraws
    clock = time.perf_counter_ns
    start = clock()
    on_time = []
    step = 0
    while step < steps:
        while clock() - start < step * period:
            pass
        alone = True
        while True:
            began = clock()
            plot.append(counts[step])
            step += 1
            if step == steps or step * period > clock() - start:
                app.processEvents()
                durations[step - 1] = clock() - began
                if alone:
                    on_time.append(durations[step - 1])
                break
            durations[step - 1] = clock() - began
            alone = False
    elapsed = (clock() - start) / 1e9

    ordered = np.sort(durations)
    result = {
        "length": args.length,
        "readings": float(steps),
        "rate": steps / elapsed,
        "reading_median_us": quantile_ms(ordered, 0.5) * 1000,
        "on_time_median_us": quantile_ms(np.sort(on_time), 0.5) * 1000 if on_time else 0.0,
        "on_time_fraction": len(on_time) / steps,
        "reading_mean_us": float(durations.mean()) / 1000,
        "reading_p99_us": quantile_ms(ordered, 0.99) * 1000,
        "reading_p999_us": quantile_ms(ordered, 0.999) * 1000,
        "reading_max_ms": quantile_ms(ordered, 1.0),
        "busy_fraction": float(durations.sum()) / 1e9 / elapsed,
        "redraws_per_s": (plot.redraws - redraws_before) / elapsed,
        "peak_rss_mb": peak_resident_mb(),
    }
    print("RESULT " + json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
