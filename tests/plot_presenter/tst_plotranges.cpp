/*
 * Tests PlotRanges::parse, which takes four typed fields (minimum count, maximum count, readings
 * shown and seconds shown) and a logarithmic flag. Each row either expects ranges with the given
 * count range and spans, or expects no ranges and an error containing a given fragment.
 * textReadsBackAsTheSameNumber checks that text() gives a form that parse reads back as exactly
 * the same double.
 */
#include "StrictTest.h"
#include "models/data_models/PlotRanges.h"

#include <QTest>

using CountRange = PlotRanges::CountRange;

class TestPlotRanges : public StrictTest
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void textReadsBackAsTheSameNumber();
};

void TestPlotRanges::parse_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<std::optional<CountRange>>("counts");
    QTest::addColumn<double>("readingSpan");
    QTest::addColumn<double>("timeSpan");
    // A part of the message that refuses the typing; empty when it is taken.
    QTest::addColumn<QString>("refusal");

    // An empty count range means the count axis ranges itself.
    const std::optional<CountRange> automatic;
    QTest::newRow("all empty: automatic")
        << QStringList { "", "", "", "" } << false << automatic << 0.0 << 0.0 << QString();
    // Whitespace-only fields count as empty, and both spans then read 0.
    QTest::newRow("spaces are empty")
        << QStringList { " ", "\t", " ", "" } << false << automatic << 0.0 << 0.0 << QString();
    // Exponent notation is taken, so "1e3" reads as 1000.
    QTest::newRow("range and spans")
        << QStringList { "-20", "1e3", "500", "2.5" } << false
        << std::optional(CountRange { -20, 1000 }) << 500.0 << 2.5 << QString();
    QTest::newRow("log above 0") << QStringList { "0.5", "100", "", "" } << true
                                 << std::optional(CountRange { 0.5, 100 }) << 0.0 << 0.0
                                 << QString();
    // Equal bounds are refused: the minimum must be strictly below the maximum.
    QTest::newRow("minimum equals maximum")
        << QStringList { "10", "10", "", "" } << false << automatic << 0.0 << 0.0
        << QStringLiteral("must be below the maximum");
    QTest::newRow("minimum above maximum")
        << QStringList { "11", "10", "", "" } << false << automatic << 0.0 << 0.0
        << QStringLiteral("The minimum count (11) must be below the maximum (10)");
    QTest::newRow("minimum not a number")
        << QStringList { "ten", "20", "", "" } << false << automatic << 0.0 << 0.0
        << QStringLiteral("Minimum count: \"ten\" is not a number");
    QTest::newRow("maximum not a number")
        << QStringList { "1", "2x", "", "" } << false << automatic << 0.0 << 0.0
        << QStringLiteral("Maximum count: \"2x\" is not a number");
    // "inf" is refused as not a number.
    QTest::newRow("infinity is no number")
        << QStringList { "1", "inf", "", "" } << false << automatic << 0.0 << 0.0
        << QStringLiteral("is not a number");
    // A single bound is refused. Both are needed, or neither.
    QTest::newRow("only a minimum") << QStringList { "5", "", "", "" } << false << automatic << 0.0
                                    << 0.0 << QStringLiteral("both the minimum and the maximum");
    // On a logarithmic axis the minimum must be above 0, so 0 is refused while 0.5 is taken.
    QTest::newRow("log from 0") << QStringList { "0", "10", "", "" } << true << automatic << 0.0
                                << 0.0 << QStringLiteral("logarithmic");
    QTest::newRow("reading span not a number")
        << QStringList { "", "", "many", "" } << false << automatic << 0.0 << 0.0
        << QStringLiteral("Readings shown: \"many\" is not a number");
    QTest::newRow("time span 0") << QStringList { "", "", "", "0" } << false << automatic << 0.0
                                 << 0.0 << QStringLiteral("Seconds shown must be above 0");
    QTest::newRow("time span negative")
        << QStringList { "", "", "", "-3" } << false << automatic << 0.0 << 0.0
        << QStringLiteral("Seconds shown must be above 0");
}

void TestPlotRanges::parse()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, logarithmic);
    QFETCH(std::optional<CountRange>, counts);
    QFETCH(double, readingSpan);
    QFETCH(double, timeSpan);
    QFETCH(QString, refusal);

    const PlotRanges::Parsed parsed
        = PlotRanges::parse(typed[0], typed[1], typed[2], typed[3], logarithmic);

    // A row with a refusal expects no ranges. The refusal is matched as a substring, so a row can
    // name just part of the message.
    if (!refusal.isEmpty()) {
        QVERIFY(!parsed.ranges);
        QVERIFY2(parsed.error.contains(refusal), qPrintable(parsed.error));
        return;
    }
    QVERIFY2(parsed.ranges, qPrintable(parsed.error));
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.ranges->counts, counts);
    QCOMPARE(parsed.ranges->reading_span, readingSpan);
    QCOMPARE(parsed.ranges->time_span, timeSpan);
}

void TestPlotRanges::textReadsBackAsTheSameNumber()
{
    // The values include many digits, a small exponent, a large whole number and a repeating
    // fraction. value + 1 serves as the maximum, so the pair is always accepted.
    for (const double value : { 0.1, -123456.789, 1e-7, 9999999.0, 2.0 / 3.0 }) {
        const PlotRanges::Parsed parsed = PlotRanges::parse(
            PlotRanges::text(value), PlotRanges::text(value + 1), {}, {}, false);
        QVERIFY(parsed.ranges && parsed.ranges->counts);
        QCOMPARE(parsed.ranges->counts->minimum, value);
    }
}

QTEST_MAIN(TestPlotRanges)
#include "tst_plotranges.moc"
