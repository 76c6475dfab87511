#pragma once

#include "outputs/BrokerAddress.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What the command line asks for, every value checked.
struct Invocation
{
    enum class Command { List, Read, Get, Set, Zero, Stats };
    enum class Setting { Baseline, TempComp, Precision, Temperature, Firmware };
    enum class Format { Csv, Jsonl };

    Command command = Command::List;
    bool simulate = false;
    bool debug = false;
    // Help or version text to print instead of running a command.
    std::optional<QString> text;

    // list, stats
    bool json = false;
    // read, get, set, zero: the port to use instead of searching.
    std::optional<QString> port;
    // read: every port given, in order; several read side by side.
    QStringList ports;
    // read: every photodetector the search finds, side by side.
    bool all = false;
    std::optional<qint64> count;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QString> output;
    bool overwrite = false;
    // How long to wait for a detector that went away, following it by product id and
    // serial number; without it the reading ends.
    std::optional<std::chrono::milliseconds> reconnect;
    // Each line of standard input becomes a marker row.
    bool markers_from_stdin = false;
    // Whether the rows go to standard output: without --output, and with it when a
    // --format is given.
    bool standard_output = true;
    // The form of the rows on standard output.
    Format format = Format::Csv;
    // The broker every reading is published to as well, with its QoS, its CA file for
    // TLS and a file holding the password.
    std::optional<BrokerAddress> publish;
    int qos = 1;
    std::optional<QString> ca_file;
    std::optional<QString> password_file;
    // get, set
    Setting setting = Setting::Baseline;
    // read: each detector's rows apart, in a file named after it and with its name in
    // each JSON line, also when --all finds only one.
    bool severalDetectors() const { return all || ports.size() > 1; }
    // set: the baseline, the precision, or 1 and 0 for temperature compensation on and off.
    int value = 0;
    // stats: the recording, the elapsed seconds its readings are taken from and to, and
    // whether the Allan deviation is wanted.
    std::optional<QString> file;
    std::optional<double> from_s;
    std::optional<double> to_s;
    bool adev = false;
};
