#include "RepaintPacer.h"
#include "StrictTest.h"

#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A read-out that counts its paints and remembers the number it painted last.
class Readout : public QWidget
{
public:
    void show(int number)
    {
        m_number = number;
        update();
    }

    int paints = 0;
    int painted = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        painted = m_number;
    }

private:
    int m_number = 0;
};

// A shown window holding one read-out.
struct Window
{
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(readout);
        window.resize(200, 100);
        window.show();
    }

    // Runs the event loop until more than a frame has passed without a change.
    void settle()
    {
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() <= 2 * RepaintPacer::FRAME_MS)
            QCoreApplication::processEvents();
    }

    QWidget window;
    Readout *readout = new Readout;
};

} // namespace

class TestRepaintPacer : public StrictTest
{
    Q_OBJECT

private slots:
    void streamOfChangesPaintsOncePerFrame();
    void changeAfterQuietSpellPaintsAtOnce();
};

void TestRepaintPacer::streamOfChangesPaintsOncePerFrame()
{
    Window shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    new RepaintPacer(shown.readout);
    shown.settle();
    const int before = shown.readout->paints;

    QElapsedTimer clock;
    clock.start();
    int number = 0;
    while (clock.elapsed() < 300) {
        shown.readout->show(++number);
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();

    const int paints = shown.readout->paints - before;
    QVERIFY2(number > 1000, qPrintable(QString::number(number)));
    QVERIFY2(paints >= 2 && paints <= elapsed / RepaintPacer::FRAME_MS + 2,
        qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints).arg(elapsed)));
    // The last change is painted once its frame is over.
    QTRY_COMPARE(shown.readout->painted, number);
}

void TestRepaintPacer::changeAfterQuietSpellPaintsAtOnce()
{
    Window shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    new RepaintPacer(shown.readout);
    shown.settle();

    shown.readout->show(42);
    QCoreApplication::processEvents();

    QCOMPARE(shown.readout->painted, 42);
}

QTEST_MAIN(TestRepaintPacer)
#include "tst_repaintpacer.moc"
