#include "InvalidValueError.h"
#include "StrictTest.h"
#include "outputs/BrokerAddress.h"

#include <QTest>

class TestBrokerAddress : public StrictTest
{
    Q_OBJECT

private slots:
    void parsesEveryPart_data();
    void parsesEveryPart();
    void refusesWithoutQuotingThePassword_data();
    void refusesWithoutQuotingThePassword();
    void prefixOfTheDialogRefused_data();
    void prefixOfTheDialogRefused();
    void displayMasksThePassword_data();
    void displayMasksThePassword();
};

void TestBrokerAddress::parsesEveryPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("host only") << "mqtt://broker.lab" << false << "broker.lab" << 1883 << ""
                               << ""
                               << "velmora";
    QTest::newRow("TLS default port") << "mqtts://broker.lab" << true << "broker.lab" << 8883 << ""
                                      << ""
                                      << "velmora";
    QTest::newRow("everything") << "mqtts://ann:pw@10.0.0.5:9000/lab3/detectors" << true
                                << "10.0.0.5" << 9000 << "ann"
                                << "pw"
                                << "lab3/detectors";
    QTest::newRow("user without password")
        << "mqtt://ann@broker/x" << false << "broker" << 1883 << "ann"
        << ""
        << "x";
    QTest::newRow("encoded password")
        << "mqtt://ann:p%40ss%3Aw%2Fd@broker" << false << "broker" << 1883 << "ann"
        << "p@ss:w/d"
        << "velmora";
    QTest::newRow("slashes around the prefix")
        << "mqtt://broker//lab/" << false << "broker" << 1883 << ""
        << ""
        << "lab";
    QTest::newRow("IPv6") << "mqtt://[::1]:1884" << false << "::1" << 1884 << ""
                          << ""
                          << "velmora";
}

void TestBrokerAddress::parsesEveryPart()
{
    QFETCH(QString, text);
    const BrokerAddress address = BrokerAddress::parse(text);
    QTEST(address.tls, "tls");
    QTEST(address.host, "host");
    QTEST(address.port, "port");
    QTEST(address.user, "user");
    QTEST(address.password, "password");
    QTEST(address.prefix, "prefix");
}

void TestBrokerAddress::refusesWithoutQuotingThePassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");

    QTest::newRow("other scheme") << "http://ann:hunter2@broker"
                                  << "scheme must be mqtt or mqtts";
    QTest::newRow("no host") << "mqtt://ann:hunter2@:1883"
                             << "No broker host";
    QTest::newRow("port out of range") << "mqtt://ann:hunter2@broker:70000"
                                       << "Not a broker address";
    QTest::newRow("query") << "mqtt://ann:hunter2@broker?x=1"
                           << "no query";
    QTest::newRow("wildcard prefix") << "mqtt://ann:hunter2@broker/lab/#"
                                     << "without '+' or '#'";
    QTest::newRow("single-level wildcard") << "mqtt://ann:hunter2@broker/lab/+/x"
                                           << "without '+' or '#'";
    QTest::newRow("empty level") << "mqtt://ann:hunter2@broker/a//b"
                                 << "non-empty levels";
    QTest::newRow("line feed in the prefix") << "mqtt://ann:hunter2@broker/lab%0Aone"
                                             << "without control characters and Unicode "
                                                "non-characters; it holds U+000A";
    QTest::newRow("escape in the prefix") << "mqtt://ann:hunter2@broker/lab%1B[2J"
                                          << "it holds U+001B";
    QTest::newRow("delete in the prefix") << "mqtt://ann:hunter2@broker/lab%7F"
                                          << "it holds U+007F";
    QTest::newRow("prefix beyond 32 KiB")
        << "mqtt://ann:hunter2@broker/" + QString(32 * 1024 + 1, u'p')
        << "The topic prefix is 32769 bytes long; it may have at most 32768.";
    QTest::newRow("password without user") << "mqtt://:hunter2@broker"
                                           << "needs a user name";
    QTest::newRow("not a URL") << "broker.lab"
                               << "scheme must be mqtt or mqtts";
}

void TestBrokerAddress::refusesWithoutQuotingThePassword()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    try {
        BrokerAddress::parse(text);
        QFAIL("accepted");
    } catch (const InvalidValueError &error) {
        QVERIFY2(error.message().contains(problem), qPrintable(error.message()));
        QVERIFY2(!error.message().contains("hunter2"), qPrintable(error.message()));
    }
}

// The console's dialog takes the prefix as typed, not from an address.
void TestBrokerAddress::prefixOfTheDialogRefused_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("problem");

    QTest::newRow("non-character U+FFFF") << QStringLiteral("lab\uFFFF") << "it holds U+FFFF";
    QTest::newRow("non-character U+FDD0") << QStringLiteral("\uFDD0lab") << "it holds U+FDD0";
    QTest::newRow("non-character beyond the first plane")
        << QString::fromUcs4(U"lab\U0010FFFE") << "it holds U+10FFFE";
    QTest::newRow("tab") << QStringLiteral("lab\tone") << "it holds U+0009";
    QTest::newRow("C1 control character") << QStringLiteral("lab\u009B") << "it holds U+009B";
    QTest::newRow("NUL") << QStringLiteral("lab") + QChar(0) << "it holds U+0000";
    QTest::newRow("32 KiB and one byte in UTF-8")
        << QString(16 * 1024, QChar(0x00E9)) + u'x' << "is 32769 bytes long";
}

void TestBrokerAddress::prefixOfTheDialogRefused()
{
    QFETCH(QString, prefix);
    QFETCH(QString, problem);
    try {
        BrokerAddress::checkPrefix(prefix);
        QFAIL("accepted");
    } catch (const InvalidValueError &error) {
        QVERIFY2(error.message().contains(problem), qPrintable(error.message()));
        QVERIFY(!error.message().contains(prefix));
    }
}

void TestBrokerAddress::displayMasksThePassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("host");

    QTest::newRow("password") << "mqtts://ann:hunter2@broker.lab/lab3"
                              << "mqtts://ann:****@broker.lab:8883/lab3"
                              << "broker.lab";
    QTest::newRow("no password") << "mqtt://ann@broker.lab:1999"
                                 << "mqtt://ann@broker.lab:1999/velmora"
                                 << "broker.lab:1999";
    QTest::newRow("anonymous") << "mqtt://[::1]"
                               << "mqtt://[::1]:1883/velmora"
                               << "::1";
}

void TestBrokerAddress::displayMasksThePassword()
{
    QFETCH(QString, text);
    const BrokerAddress address = BrokerAddress::parse(text);
    QTEST(address.display(), "display");
    QTEST(address.hostText(), "host");
}

QTEST_GUILESS_MAIN(TestBrokerAddress)
#include "tst_brokeraddress.moc"
