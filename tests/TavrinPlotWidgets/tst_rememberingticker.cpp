/*
 * Checks that RememberingTicker answers exactly as a plain QCPAxisTicker, with the same ticks,
 * sub-ticks and labels. Each row asks both tickers a first question, then a second one that
 * differs in one input. The remembering ticker must answer the second one as the plain ticker
 * does, and answer alike when asked again. other_ticks states whether the plain ticker's answer
 * really changes, so that a row whose change has no effect fails instead of passing unnoticed.
 */
#include "RememberingTicker.h"
#include "StrictTest.h"

#include <QTest>

#include <functional>

namespace {

// What a ticker is asked, and how it is set up.
struct Ask
{
    // Default question: range 0 to 2.5 in the C locale, fixed notation with 6 digits, five ticks
    // from origin 0 under the readability strategy, with sub-ticks and labels wanted.
    QCPRange range { 0, 2.5 };
    QLocale locale { QLocale::c() };
    QChar format { QLatin1Char('f') };
    int precision = 6;
    int tickCount = 5;
    double tickOrigin = 0;
    QCPAxisTicker::TickStepStrategy strategy = QCPAxisTicker::tssReadability;
    bool subTicks = true;
    bool labels = true;
};

struct Ticks
{
    QVector<double> ticks;
    QVector<double> subTicks;
    QVector<QString> labels;

    bool operator==(const Ticks &) const = default;
};

Ticks ticksOf(QCPAxisTicker &ticker, const Ask &ask)
{
    // Settings are set before every generate, so one ticker reused across questions always answers
    // with the current ask's settings.
    ticker.setTickCount(ask.tickCount);
    ticker.setTickOrigin(ask.tickOrigin);
    ticker.setTickStepStrategy(ask.strategy);
    Ticks made;
    ticker.generate(ask.range, ask.locale, ask.format, ask.precision, made.ticks,
        ask.subTicks ? &made.subTicks : nullptr, ask.labels ? &made.labels : nullptr);
    return made;
}

using Change = std::function<void(Ask &)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class TestRememberingTicker : public StrictTest
{
    Q_OBJECT

private slots:
    void answersAsQCustomPlotsTicker_data();
    void answersAsQCustomPlotsTicker();
};

void TestRememberingTicker::answersAsQCustomPlotsTicker_data()
{
    QTest::addColumn<Change>("first");
    QTest::addColumn<Change>("next");
    QTest::addColumn<bool>("other_ticks");

    const Change same = [](Ask &) {};
    QTest::newRow("asked again alike") << same << same << false;
    QTest::newRow("range moved") << same << Change([](Ask &ask) { ask.range = QCPRange(0, 37); })
                                 << true;
    QTest::newRow("other locale") << same
                                  << Change([](Ask &ask) { ask.locale = QLocale(QLocale::German); })
                                  << true;
    QTest::newRow("other number format")
        << same << Change([](Ask &ask) { ask.format = QLatin1Char('e'); }) << true;
    QTest::newRow("other precision") << same << Change([](Ask &ask) { ask.precision = 2; }) << true;
    QTest::newRow("fewer ticks") << same << Change([](Ask &ask) { ask.tickCount = 2; }) << true;
    QTest::newRow("other origin") << same << Change([](Ask &ask) { ask.tickOrigin = 0.2; }) << true;
    // Both asks use seven ticks, so the strategy is the only input that differs.
    const Change sevenTicks = [](Ask &ask) { ask.tickCount = 7; };
    QTest::newRow("other strategy") << sevenTicks << Change([](Ask &ask) {
        ask.tickCount = 7;
        ask.strategy = QCPAxisTicker::tssMeetTickCount;
    }) << true;
    // The first ask leaves sub-ticks out and the default next ask wants them, so an answer
    // remembered without sub-ticks must not be handed back.
    QTest::newRow("sub-ticks asked for")
        << Change([](Ask &ask) { ask.subTicks = false; }) << same << true;
    QTest::newRow("labels asked for")
        << Change([](Ask &ask) { ask.labels = false; }) << same << true;
}

void TestRememberingTicker::answersAsQCustomPlotsTicker()
{
    QFETCH(Change, first);
    QFETCH(Change, next);
    QFETCH(bool, other_ticks);
    RememberingTicker remembering;
    QCPAxisTicker plain;
    Ask firstAsk;
    first(firstAsk);
    const Ticks before = ticksOf(plain, firstAsk);
    QCOMPARE(ticksOf(remembering, firstAsk), before);
    Ask nextAsk;
    next(nextAsk);
    const Ticks expected = ticksOf(plain, nextAsk);
    // Fails the row itself when its change does not alter the plain ticker's answer as the flag
    // claims.
    QCOMPARE(expected != before, other_ticks);

    const Ticks answer = ticksOf(remembering, nextAsk);
    QCOMPARE(answer, expected);
    // Asked once more, it answers alike.
    QCOMPARE(ticksOf(remembering, nextAsk), answer);
}

QTEST_MAIN(TestRememberingTicker)
#include "tst_rememberingticker.moc"
