#pragma once

#include <QObject>

// Base of every test object: a Qt warning that the test did not announce with
// QTest::ignoreMessage fails the test function it occurs in. A test with its own
// init() calls StrictTest::init() first.
class StrictTest : public QObject
{
    Q_OBJECT

protected slots:
    void init();
};
