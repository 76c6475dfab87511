#include "StrictTest.h"

#include <QRegularExpression>
#include <QTest>

void StrictTest::init()
{
    // Every warning but the offscreen platform's notices of window features it
    // lacks, which say nothing about the code under test.
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("^(?!This plugin does not support [a-zA-Z]+\\(\\))")));
}
