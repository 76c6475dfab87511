/*
 * Tests the functions that save and append tables. save_to_file picks CSV or tab-separated text
 * from the last suffix, save_to_csv and append_to_csv write CSV in row or column layout with
 * optional headers, and the IntegerColumn overload must write the same bytes as the equivalent
 * table. init gives every test function and data row a fresh QTemporaryDir, and entries() lets
 * tests check that no temporary file is left beside the target. The failure tests check the thrown
 * kind and message, that an earlier file survives a failed save, that a replaced file keeps its
 * permissions, and how a folder with no room for a temporary file is handled. FileSizeLimit and
 * FullFolder create those conditions.
 */
#include "FileAccessError.h"
#include "FileFunctions.h"
#include "FileSizeLimit.h"
#include "FullFolder.h"
#include "InvalidValueError.h"
#include "StrictTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

#ifdef Q_OS_WIN
// Text files end lines with the platform's line end, while the CSV expectations below use CR LF on
// every platform.
const QByteArray textEnd = QByteArrayLiteral("\r\n");
#else
const QByteArray textEnd = QByteArrayLiteral("\n");
#endif

// An unreadable or missing file reads as a marker text instead of nothing, so it can never match
// an expected empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("(unreadable)");
    return file.readAll();
}

// True only if the file opened and every byte was written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The message of the error of the given kind that the call throws.
template <typename Error, typename Call> QString errorMessage(const Call &call)
{
    // Only Error is caught; any other exception leaves the test and fails it. The "(no error)"
    // result lets a QCOMPARE show that nothing was thrown.
    try {
        call();
    } catch (const Error &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// The lambda captures the list by value, so the column stays usable after the caller's list is
// gone.
IntegerColumn columnOf(const QList<qint64> &values)
{
    return { values.size(), [values](qsizetype i) { return values.at(i); } };
}

// One single-value row per value, the table form of the same data as columnOf.
DataTable rowsOf(const QList<qint64> &values)
{
    DataTable rows;
    for (const qint64 value : values)
        rows.append(DataRow { value });
    return rows;
}

// Chooses which append entry point appends() calls.
enum class Append { CsvRows, CsvColumns, File };

} // namespace

// Needed so Append can be a QTest data column.
Q_DECLARE_METATYPE(Append)

class TestFileFunctions : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savedBytes_data();
    void savedBytes();
    void integerColumnMatchesTable_data();
    void integerColumnMatchesTable();
    void refusedSuffix_data();
    void refusedSuffix();
    void emptyDataListRefused();
    void csvLines_data();
    void csvLines();
    void replacesLongerFile_data();
    void replacesLongerFile();
    void failedWriteLeavesEarlierFile_data();
    void failedWriteLeavesEarlierFile();
    void replacedFileKeepsItsPermissions_data();
    void replacedFileKeepsItsPermissions();
    void folderWithoutRoomForANewFile_data();
    void folderWithoutRoomForANewFile();
    void refusedPath_data();
    void refusedPath();
    void appends_data();
    void appends();
    void deprecatedAliasesWarnAndForward();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList entries() const
    {
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Replaced in init, so the previous directory and its files are removed before the next row
    // starts.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileFunctions::initTestCase()
{
    // Test mode points standard locations at test folders instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestFileFunctions::init()
{
    StrictTest::init();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileFunctions::savedBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<DataTable>("rows");
    QTest::addColumn<QByteArray>("expected");

    const DataTable counts = rowsOf({ 5, -12, 0 });
    // CSV lines end with CR LF regardless of platform.
    QTest::newRow("csv counts") << "data.csv" << counts << QByteArray("5\r\n-12\r\n0\r\n");
    QTest::newRow("txt counts") << "data.txt" << counts
                                << "5" + textEnd + "-12" + textEnd + "0" + textEnd;
    // Fields are joined by tabs with no tab after the last one.
    QTest::newRow("txt row without trailing tab")
        << "data.txt" << DataTable { { 1, 2 } } << "1\t2" + textEnd;
    // Only the last suffix counts: "run.backup.csv" is CSV and "run.csv.txt" is text.
    QTest::newRow("csv by last suffix")
        << "run.backup.csv" << DataTable { { 1, 2 } } << QByteArray("1,2\r\n");
    QTest::newRow("txt by last suffix")
        << "run.csv.txt" << DataTable { { 1, 2 } } << "1\t2" + textEnd;
    QTest::newRow("64-bit extremes")
        << "data.csv"
        << rowsOf({ std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() })
        << QByteArray("-9223372036854775808\r\n9223372036854775807\r\n");
    // A quint64 above the qint64 range is written in full decimal, not wrapped to a negative
    // number.
    QTest::newRow("unsigned above qint64")
        << "data.txt" << DataTable { { QVariant(std::numeric_limits<quint64>::max()) } }
        << "18446744073709551615" + textEnd;
    // An empty table written to .txt gives an empty file, while the same table written to .csv is
    // refused in emptyDataListRefused.
    QTest::newRow("txt empty table") << "data.txt" << DataTable {} << QByteArray();
}

void TestFileFunctions::savedBytes()
{
    QFETCH(QString, name);
    QFETCH(DataTable, rows);
    QFETCH(QByteArray, expected);

    save_to_file(rows, path(name));

    QCOMPARE(readBytes(path(name)), expected);
    // The only entry left is the target, so no temporary file remains.
    QCOMPARE(entries(), QStringList { name });
}

void TestFileFunctions::integerColumnMatchesTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<qint64>>("values");

    const QList<qint64> counts { 5, -12, 0 };
    // Several buffers' worth, so that values straddle the chunk boundaries.
    QList<qint64> many;
    // Mixes signs and digit counts. For example, i = 1 gives 104729 and i = 3 gives -23757, so
    // line lengths vary across chunk boundaries.
    for (qint64 i = 0; i < 400'000; ++i)
        many.append(i % 3 == 0 ? -i * 7919 : i * 104'729);
    QTest::newRow("csv counts") << "data.csv" << counts;
    QTest::newRow("txt counts") << "data.txt" << counts;
    QTest::newRow("csv many") << "data.csv" << many;
    QTest::newRow("txt many") << "data.txt" << many;
    QTest::newRow("txt none") << "data.txt" << QList<qint64> {};
}

void TestFileFunctions::integerColumnMatchesTable()
{
    QFETCH(QString, name);
    QFETCH(QList<qint64>, values);

    const QString tablePath = path(QStringLiteral("table-") + name);
    save_to_file(rowsOf(values), tablePath);
    save_to_file(columnOf(values), path(name));

    const QByteArray table = readBytes(tablePath);
    // Each value takes at least one digit and a line end, so a non-empty list must give more bytes
    // than values; two failed outputs cannot match by accident.
    QVERIFY(values.isEmpty() || table.size() > values.size());
    // The column path and the table path must give identical bytes.
    QCOMPARE(readBytes(path(name)), table);
}

void TestFileFunctions::refusedSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    // The suffix check is case-sensitive, and the message quotes the refused suffix.
    QTest::newRow("upper case") << "data.CSV"
                                << "Invalid file type: .CSV.";
    QTest::newRow("other suffix") << "data.dat"
                                  << "Invalid file type: .dat.";
    // A name that is only a dot and a suffix counts as having no suffix, so the message shows an
    // empty one.
    QTest::newRow("only a leading dot") << ".csv"
                                        << "Invalid file type: .";
    QTest::newRow("no dot") << "data"
                            << "Invalid file type: .";
    QTest::newRow("trailing dot") << "data."
                                  << "Invalid file type: .";
    // Only the file name's suffix counts, not a dot in a folder name.
    QTest::newRow("dot only in folder") << "run.csv/data"
                                        << "Invalid file type: .";
}

void TestFileFunctions::refusedSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QString target = path(name);
    const DataTable rows { { 1 } };

    // All three entry points refuse alike, and none creates a file.
    QCOMPARE(errorMessage<InvalidValueError>([&] { save_to_file(rows, target); }), message);
    QCOMPARE(
        errorMessage<InvalidValueError>([&] { save_to_file(columnOf({ 1 }), target); }), message);
    QCOMPARE(errorMessage<InvalidValueError>([&] { append_to_file(rows, target); }), message);
    QCOMPARE(entries(), QStringList {});
}

void TestFileFunctions::emptyDataListRefused()
{
    const QString target = path(QStringLiteral("data.csv"));
    const QString message = QStringLiteral("Nothing to save: the data list is empty.");

    // Every save form refuses empty data with the same message before it touches the disk.
    QCOMPARE(errorMessage<InvalidValueError>([&] { save_to_csv({}, target); }), message);
    QCOMPARE(errorMessage<InvalidValueError>([&] { save_to_file(DataTable {}, target); }), message);
    QCOMPARE(
        errorMessage<InvalidValueError>([&] { save_to_file(IntegerColumn {}, target); }), message);
    QCOMPARE(entries(), QStringList {});
}

void TestFileFunctions::csvLines_data()
{
    QTest::addColumn<DataTable>("data");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<bool>("columnFormat");
    QTest::addColumn<QByteArray>("expected");

    const QStringList none;
    // In column format each inner list is a column. The line count is the longest column, and
    // shorter columns get empty fields: columns {1,2,3} and {4,5} give "1,4", "2,5", "3,".
    QTest::newRow("columns padded, with header")
        << DataTable { { 1, 2, 3 }, { 4, 5 } } << QStringList { "a", "b" } << true
        << QByteArray("a,b\r\n1,4\r\n2,5\r\n3,\r\n");
    // In row format each row is padded to the widest row: {4} next to a 3-wide row gives "4,,".
    QTest::newRow("rows padded") << DataTable { { 1, 2, 3 }, { 4 } } << none << false
                                 << QByteArray("1,2,3\r\n4,,\r\n");
    // Fields holding a comma, a quote, LF or CR are quoted, with inner quotes doubled.
    QTest::newRow("quoted fields")
        << DataTable { { "a,b", "say \"hi\"", "two\nlines", "cr\rx", "plain" } } << none << false
        << QByteArray("\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rx\",plain\r\n");
    QTest::newRow("quoted header") << DataTable { { 7 } } << QStringList { "count, raw" } << true
                                   << QByteArray("\"count, raw\"\r\n7\r\n");
    // An invalid QVariant and an empty QString both write an empty field.
    QTest::newRow("empty values") << DataTable { { 1, QVariant(), 3, QString() } } << none << false
                                  << QByteArray("1,,3,\r\n");
    // With a single column, an empty field would leave a blank line, so it is written as ""
    // instead.
    QTest::newRow("lone empty field") << DataTable { { 1, QVariant(), QString() } } << none << true
                                      << QByteArray("1\r\n\"\"\r\n\"\"\r\n");
    QTest::newRow("reals and texts") << DataTable { { 2.5, -0.125, "x y" } } << none << false
                                     << QByteArray("2.5,-0.125,x y\r\n");
    // An empty second column adds a trailing empty field to each line. The line is not blank, so
    // nothing is quoted.
    QTest::newRow("empty column") << DataTable { { 1, 2 }, {} } << none << true
                                  << QByteArray("1,\r\n2,\r\n");
}

void TestFileFunctions::csvLines()
{
    QFETCH(DataTable, data);
    QFETCH(QStringList, headers);
    QFETCH(bool, columnFormat);
    QFETCH(QByteArray, expected);
    const QString target = path(QStringLiteral("data.csv"));

    // An empty header list is passed as nullopt, so these rows check "no header" rather than an
    // empty header line.
    save_to_csv(
        data, target, headers.isEmpty() ? std::nullopt : std::optional(headers), columnFormat);

    QCOMPARE(readBytes(target), expected);
}

void TestFileFunctions::replacesLongerFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("csv") << "data.csv" << QByteArray("1\r\n");
    QTest::newRow("txt") << "data.txt"
                         << "1" + textEnd;
}

void TestFileFunctions::replacesLongerFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    // The old file is far longer than the new content, so the save must truncate it, not overwrite
    // a prefix.
    QVERIFY(writeBytes(path(name), QByteArray(10'000, 'x')));

    save_to_file(DataTable { { 1 } }, path(name));

    QCOMPARE(readBytes(path(name)), expected);
    QCOMPARE(entries(), QStringList { name });
}

void TestFileFunctions::failedWriteLeavesEarlierFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asTable");

    QTest::newRow("integer column csv") << "data.csv" << false;
    QTest::newRow("table txt") << "data.txt" << true;
}

void TestFileFunctions::failedWriteLeavesEarlierFile()
{
    QFETCH(QString, name);
    QFETCH(bool, asTable);
    const QString target = path(name);
    const QByteArray earlier("the earlier file\n");
    QVERIFY(writeBytes(target, earlier));
    QList<qint64> values;
    // The values run from 1,000,000 to 1,599,999, all seven digits. At 8 or 9 bytes a line that is
    // over 4.8 MB, well past the 1.5 MiB limit.
    for (qint64 i = 0; i < 600'000; ++i)
        values.append(1'000'000 + i);
    const IntegerColumn column = columnOf(values);
    const DataTable rows = rowsOf(values);

    // The block scopes the size limit so that the reads and checks after it run without it.
    QString message;
    {
        // Past the first 1 MiB chunk, so the save fails part-way through the file.
        const FileSizeLimit limit(1536 * 1024);
        QVERIFY(limit.isValid());
        message = errorMessage<FileAccessError>([&] {
            if (asTable)
                save_to_file(rows, target);
            else
                save_to_file(column, target);
        });
    }

    QVERIFY2(message.contains(target), qPrintable(message));
    // The message carries the system's reason for a write past the size limit, EFBIG.
    QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
    // The earlier content is intact, so the failed save never replaced the target.
    QCOMPARE(readBytes(target), earlier);
    QCOMPARE(entries(), QStringList { name });
}

void TestFileFunctions::replacedFileKeepsItsPermissions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");

    QTest::newRow("owner only") << "data.csv" << 0600;
    QTest::newRow("group may read") << "data.txt" << 0640;
    QTest::newRow("group may write") << "data.csv" << 0660;
}

void TestFileFunctions::replacedFileKeepsItsPermissions()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    const QByteArray target = QFile::encodeName(path(name));
    QVERIFY(writeBytes(path(name), "earlier\n"));
    // chmod sets the exact mode regardless of the umask the file was created with.
    QCOMPARE(::chmod(target.constData(), static_cast<mode_t>(mode)), 0);

    save_to_file(columnOf({ 7 }), path(name));

    struct stat status = {};
    QCOMPARE(::stat(target.constData(), &status), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    QCOMPARE(static_cast<int>(status.st_mode & 07777), mode);
    // The new value was written, so the mode was not kept by skipping the save.
    QVERIFY(readBytes(path(name)).startsWith('7'));
}

void TestFileFunctions::folderWithoutRoomForANewFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("asTable");
    QTest::addColumn<QByteArray>("expected");

    // The old file has 5000 bytes, yet the result is exactly the new bytes, so the in-place write
    // truncates.
    QTest::newRow("over a longer csv file")
        << "data.csv" << true << false << QByteArray("5\r\n-12\r\n");
    QTest::newRow("over a txt file, as a table")
        << "data.txt" << true << true << "5" + textEnd + "-12" + textEnd;
    // Nothing to write over: the plain write fails for the same reason.
    QTest::newRow("no file to write over") << "data.csv" << false << false << QByteArray();
}

// A folder that takes no new file, over a file that can be written: no temporary file
// can be made beside the target, and the save writes the target in place instead.
void TestFileFunctions::folderWithoutRoomForANewFile()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QFETCH(bool, asTable);
    QFETCH(QByteArray, expected);
    const QString folder = path(QStringLiteral("full"));
    // A fresh empty folder serves as the tmpfs mount point.
    QVERIFY(QDir().mkdir(folder));
    QList<std::pair<QString, QByteArray>> files;
    if (existing)
        files.append({ name, QByteArray(5000, 'x') });
    // Where the private mount cannot be made, for example without the rights to unshare or mount,
    // the row is skipped rather than failed.
    const FullFolder full(folder, files);
    if (!full.failure().isEmpty())
        QSKIP(qPrintable(QStringLiteral("No folder without room: ") + full.failure()));
    const QString target = folder + QLatin1Char('/') + name;
    // Confirms the premise: a QSaveFile cannot create its temporary file in this folder.
    QSaveFile probe(target);
    QVERIFY2(!probe.open(QIODevice::WriteOnly), "a temporary file can still be made there");
    const QList<qint64> values { 5, -12 };

    const QString message = errorMessage<FileAccessError>([&] {
        if (asTable)
            save_to_file(rowsOf(values), target);
        else
            save_to_file(columnOf(values), target);
    });

    // With no file to write over, creating the target fails with ENOSPC and no file is left.
    if (!existing) {
        QVERIFY2(message.contains(target), qPrintable(message));
        QVERIFY2(
            message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(message));
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    // With an existing file the save succeeds by writing into it.
    QCOMPARE(message, QStringLiteral("(no error)"));
    QCOMPARE(readBytes(target), expected);
}

void TestFileFunctions::refusedPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("reason");

    // ENOENT for a missing folder and ENOTDIR for a path through a regular file.
    QTest::newRow("missing folder") << "missing/data.csv" << ENOENT;
    QTest::newRow("through a regular file") << "plain.txt/data.txt" << ENOTDIR;
}

void TestFileFunctions::refusedPath()
{
    QFETCH(QString, name);
    QFETCH(int, reason);
    QVERIFY(writeBytes(path(QStringLiteral("plain.txt")), "plain\n"));
    const QString target = path(name);
    const QString osReason = QString::fromLocal8Bit(std::strerror(reason));
    const DataTable rows { { 1 } };

    // Each entry point must name the target and the system's reason.
    for (const QString &message : {
             errorMessage<FileAccessError>([&] { save_to_file(rows, target); }),
             errorMessage<FileAccessError>([&] { save_to_file(columnOf({ 1 }), target); }),
             errorMessage<FileAccessError>([&] { append_to_file(rows, target); }),
         }) {
        QVERIFY2(message.contains(target), qPrintable(message));
        QVERIFY2(message.contains(osReason), qPrintable(message));
    }
    // Nothing new was created and the plain file is untouched.
    QCOMPARE(entries(), QStringList { "plain.txt" });
    QCOMPARE(readBytes(path(QStringLiteral("plain.txt"))), QByteArray("plain\n"));
}

void TestFileFunctions::appends_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Append>("call");
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray earlier("earlier\r\n");
    // Appended rows keep their own length, "3" and not "3,", unlike saved rows, which are padded.
    QTest::newRow("csv rows keep their length")
        << "data.csv" << Append::CsvRows << earlier
        << QByteArray("earlier\r\n1,2\r\n3\r\n1,2\r\n3\r\n");
    // Column format: columns {1,2} and {3} give "1,3" and "2,".
    QTest::newRow("csv columns") << "data.csv" << Append::CsvColumns << earlier
                                 << QByteArray("earlier\r\n1,3\r\n2,\r\n1,3\r\n2,\r\n");
    // append_to_file on a .csv writes rows, as CsvRows does.
    QTest::newRow("file csv as rows") << "data.csv" << Append::File << earlier
                                      << QByteArray("earlier\r\n1,2\r\n3\r\n1,2\r\n3\r\n");
    QTest::newRow("file txt") << "data.txt" << Append::File << earlier
                              << earlier + "1\t2" + textEnd + "3" + textEnd + "1\t2" + textEnd + "3"
            + textEnd;
    // The null earlier value means no file exists before the first append.
    QTest::newRow("creates a missing file")
        << "new.csv" << Append::CsvRows << QByteArray() << QByteArray("1,2\r\n3\r\n1,2\r\n3\r\n");
}

void TestFileFunctions::appends()
{
    QFETCH(QString, name);
    QFETCH(Append, call);
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, expected);
    const QString target = path(name);
    // A null QByteArray means "no file"; the other rows start from real content.
    if (!earlier.isNull())
        QVERIFY(writeBytes(target, earlier));
    const DataTable data { { 1, 2 }, { 3 } };

    // Two rounds show that a second append goes after the first instead of replacing it.
    for (int round = 0; round < 2; ++round) {
        switch (call) {
        case Append::CsvRows:
            append_to_csv(data, target, false);
            break;
        case Append::CsvColumns:
            // The default layout is columns, as the "csv columns" row expects.
            append_to_csv(data, target);
            break;
        case Append::File:
            append_to_file(data, target);
            break;
        }
    }

    QCOMPARE(readBytes(target), expected);
}

void TestFileFunctions::deprecatedAliasesWarnAndForward()
{
    const QString csv = path(QStringLiteral("data.csv"));
    const QString txt = path(QStringLiteral("data.txt"));
    const DataTable data { { 1, 2 }, { 3 } };

    // QTest fails the test if this warning is not emitted, so the alias must warn as well as
    // write.
    QTest::ignoreMessage(QtWarningMsg, "saveToCsv is deprecated, please use save_to_csv instead.");
    saveToCsv(data, csv, QStringList { "a", "b" }, false);
    // Headers a and b with rows {1,2} and {3}: the short row is padded to "3," on save.
    QCOMPARE(readBytes(csv), QByteArray("a,b\r\n1,2\r\n3,\r\n"));

    QTest::ignoreMessage(
        QtWarningMsg, "appendToCsv is deprecated, please use append_to_csv instead.");
    appendToCsv(data, csv, false);
    // The append adds "3" unpadded, matching append_to_csv in row format.
    QCOMPARE(readBytes(csv), QByteArray("a,b\r\n1,2\r\n3,\r\n1,2\r\n3\r\n"));

    QTest::ignoreMessage(
        QtWarningMsg, "saveToFile is deprecated, please use save_to_file instead.");
    saveToFile(data, txt);
    QCOMPARE(readBytes(txt), "1\t2" + textEnd + "3" + textEnd);

    QTest::ignoreMessage(
        QtWarningMsg, "appendToFile is deprecated, please use append_to_file instead.");
    appendToFile(data, txt);
    QCOMPARE(readBytes(txt), "1\t2" + textEnd + "3" + textEnd + "1\t2" + textEnd + "3" + textEnd);
}

QTEST_GUILESS_MAIN(TestFileFunctions)
#include "tst_filefunctions.moc"
