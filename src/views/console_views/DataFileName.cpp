/*
 * Static helpers that turn what is typed in a save dialog into a data file path, check a path's
 * suffix against data_format, and suggest names. completed builds on suffix, filterSuffix and
 * isDataFile; advice and forRecording stand on their own.
 */
#include "DataFileName.h"

#include "DataFormats.h"
#include "InvalidValueError.h"

#include <QFileInfo>
#include <QRegularExpression>

QString DataFileName::filterSuffix(const QString &filter)
{
    // Matches only a filter ending in one "(*.ext)": "CSV (Comma delimited) (*.csv)" gives ".csv",
    // while "(*.csv *.txt)" or "(*)" finds no match and captures nothing.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*(\\.[^.*\\s()]+)\\)\\s*$"));
    return pattern.match(filter).captured(1);
}

QString DataFileName::suffix(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot, as in ".csv", marks a hidden name rather than a suffix, and "data." has
    // nothing after its dot; both give empty.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot);
}

bool DataFileName::isDataFile(const QString &path)
{
    // data_format rejects a suffix by throwing InvalidValueError; any other exception goes on to
    // the caller.
    try {
        data_format(path);
        return true;
    } catch (const InvalidValueError &) {
        return false;
    }
}

QString DataFileName::completed(const QString &path, const QString &filter)
{
    // A typed suffix is never replaced: "run.dat" gives empty, not "run.dat.csv".
    if (!suffix(path).isEmpty())
        return isDataFile(path) ? path : QString();
    const QString fromFilter = filterSuffix(filter);
    // A path ending in a separator has no file name to add a suffix to.
    if (fromFilter.isEmpty() || QFileInfo(path).fileName().isEmpty())
        return {};
    // "run." with the CSV filter becomes "run.csv", not "run..csv".
    const QString stem = path.endsWith(QLatin1Char('.')) ? path.chopped(1) : path;
    const QString named = stem + fromFilter;
    return isDataFile(named) ? named : QString();
}

QString DataFileName::advice(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString typed = suffix(name);
    // For "run.dat" the stem is "run"; an empty stem falls back to "run1", so the example always
    // shows a name.
    QString stem = typed.isEmpty() ? name : name.chopped(typed.size());
    if (stem.endsWith(QLatin1Char('.')))
        stem.chop(1);
    if (stem.isEmpty())
        stem = QStringLiteral("run1");
    return tr("Data is saved as a .csv file (comma-separated) or a .txt file "
              "(tab-separated), and \"%1\" names neither.\n\nType a name that ends in "
              ".csv or .txt, such as \"%2.csv\", or a name without a suffix and choose "
              "the file type below it.")
        .arg(name, stem);
}

QString DataFileName::forRecording(const QString &detector, const QDateTime &when)
{
    // Control characters, DEL and the characters Windows forbids in file names.
    static const QRegularExpression unfit(QStringLiteral("[\\x00-\\x1f\\x7f/\\\\:*?\"<>|]"));
    QString name
        = QStringLiteral("%1 %2").arg(detector, when.toString(QStringLiteral("yyyy-MM-dd HH-mm")));
    name.replace(unfit, QStringLiteral("_"));
    // A name cannot start with a dot without hiding the file, nor end in a blank.
    while (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    // trimmed drops blanks at either end before ".csv" is added.
    return name.trimmed() + QStringLiteral(".csv");
}
