#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// How the name typed in a save dialog becomes the name of a data file. The data file
// writer chooses the format by the suffix alone (".csv" or ".txt"), so a name without
// one takes the suffix of the dialog's chosen filter.
class DataFileName
{
    Q_DECLARE_TR_FUNCTIONS(DataFileName)

public:
    DataFileName() = delete;

    // ".csv" for "CSV (Comma delimited) (*.csv)"; empty for a filter without one.
    static QString filterSuffix(const QString &filter);
    // The suffix the data file writer reads from the path, from the last dot of the
    // file's name when that dot is neither its first nor its last character; else empty.
    static QString suffix(const QString &path);
    // Whether the writer takes the path's suffix.
    static bool isDataFile(const QString &path);
    // The path as typed when it has a suffix; else with the filter's suffix (a lone
    // trailing dot gives way to it). Empty when neither names a data file.
    static QString completed(const QString &path, const QString &filter);
    // What to type instead of a name that is no data file's.
    static QString advice(const QString &path);
    // "{detector} {yyyy-MM-dd HH-mm}.csv", usable as a file name on every platform:
    // characters a file name cannot hold become "_".
    static QString forRecording(const QString &detector, const QDateTime &when);
};
