/*
 * Tests PlotImage's file-name completion and its refusal to write a picture of empty size.
 * completed takes a typed path and the filter string for a format, and adds that format's suffix
 * only when the file name has none. formatOf reads the format back from the suffix and gives no
 * format for a suffix that names no image format.
 */
#include "PlotImage.h"
#include "StrictTest.h"

#include <qcustomplot.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Format = PlotImage::Format;

class TestPlotImage : public StrictTest
{
    Q_OBJECT

private slots:
    void completed_data();
    void completed();
    void emptySizeIsRefused();
};

void TestPlotImage::completed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Format>("filter");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<Format>>("format");

    QTest::newRow("no suffix takes the filter's")
        << "/data/run1" << Format::Svg << "/data/run1.svg" << std::optional(Format::Svg);
    // A trailing dot with nothing after it counts as no suffix and is completed with the filter's
    // suffix.
    QTest::newRow("a lone dot gives way")
        << "/data/run1." << Format::Pdf << "/data/run1.pdf" << std::optional(Format::Pdf);
    // The suffix is matched without regard to case, and a typed one wins over the chosen filter.
    QTest::newRow("a typed suffix decides")
        << "/data/run1.PNG" << Format::Pdf << "/data/run1.PNG" << std::optional(Format::Png);
    // Only the last path element is searched for a suffix.
    QTest::newRow("a dotted folder is no suffix")
        << "/data/v1.2/run" << Format::Png << "/data/v1.2/run.png" << std::optional(Format::Png);
    // An unknown suffix is kept as typed, and formatOf gives an empty optional for it.
    QTest::newRow("another suffix names no image")
        << "/data/run1.jpg" << Format::Png << "/data/run1.jpg" << std::optional<Format>();
}

void TestPlotImage::completed()
{
    QFETCH(QString, typed);
    QFETCH(Format, filter);
    QFETCH(QString, path);
    QFETCH(std::optional<Format>, format);

    const QString completed = PlotImage::completed(typed, PlotImage::filter(filter));

    QCOMPARE(completed, path);
    QCOMPARE(PlotImage::formatOf(completed), format);
}

void TestPlotImage::emptySizeIsRefused()
{
    QCustomPlot plot;
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plot.png"));

    // Given an empty QSize, write returns a non-empty string and leaves no file at the path.
    QVERIFY(!PlotImage::write(plot, path, Format::Png, {}).isEmpty());
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_MAIN(TestPlotImage)
#include "tst_plotimage.moc"
