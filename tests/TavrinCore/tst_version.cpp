/*
 * Checks Version::parse on version strings. It fixes the normalised text each one prints back and
 * the ordering between versions. It also covers the inputs refused with InvalidValueError and the
 * rule that missing trailing numbers count as zero. The data rows cover pre-releases spelled a, b,
 * alpha, beta, c and rc, post releases, dev releases, and the order among them.
 */
#include "StrictTest.h"
#include "InvalidValueError.h"
#include "Version.h"

#include <QTest>

class TestVersion : public StrictTest
{
    Q_OBJECT

private slots:
    void normalisedText_data();
    void normalisedText();
    void ordering_data();
    void ordering();
    void refusesText_data();
    void refusesText();
    void missingTrailingNumbersAreZero();
};

void TestVersion::normalisedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("plain") << "1.0.0" << "1.0.0";
    QTest::newRow("surrounding white space") << "  2.3.4\n" << "2.3.4";
    // Alpha, beta and c spellings, with a dot, a hyphen or no separator, fold into a, b and rc
    // with nothing between release and tag.
    QTest::newRow("beta after a dot") << "1.2.0.beta1" << "1.2.0b1";
    QTest::newRow("beta without separator") << "1.2.0beta1" << "1.2.0b1";
    QTest::newRow("alpha after a hyphen") << "1.2.0-alpha2" << "1.2.0a2";
    QTest::newRow("release candidate spelled c") << "3.1c4" << "3.1rc4";
    // A pre-release tag without a number gets 0.
    QTest::newRow("pre-release without number") << "1.0rc" << "1.0rc0";
    QTest::newRow("four release numbers") << "1.0.0.1" << "1.0.0.1";
    QTest::newRow("post release") << "1.0-post2" << "1.0.post2";
    // A bare number after a hyphen is read as a post release: 1.0-3 becomes 1.0.post3.
    QTest::newRow("implicit post release") << "1.0-3" << "1.0.post3";
    QTest::newRow("development release") << "2.1.dev0" << "2.1.dev0";
    // A leading v and capital letters are accepted; the parts print in the order pre, post, dev.
    QTest::newRow("everything") << "v1.4RC2.post1.dev3" << "1.4rc2.post1.dev3";
    // Numbers print as integers, dropping leading zeros.
    QTest::newRow("leading zeros") << "01.002" << "1.2";
}

void TestVersion::normalisedText()
{
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    QCOMPARE(Version::parse(text).toString(), normalised);
}

void TestVersion::ordering_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");

    QTest::newRow("beta before release") << "1.2.0.beta1" << "1.2.0";
    QTest::newRow("fourth number counts") << "1.0.0" << "1.0.0.1";
    QTest::newRow("older minor") << "0.9.5" << "1.0.0";
    // Compared as numbers, so 9 < 10, not as text.
    QTest::newRow("numbers, not text") << "1.9.0" << "1.10.0";
    QTest::newRow("alpha before beta") << "2.0a9" << "2.0b1";
    QTest::newRow("beta before rc") << "2.0b9" << "2.0rc1";
    QTest::newRow("rc numbers") << "2.0rc1" << "2.0rc2";
    // Together these rows chain the order within one release as dev, a, b, rc, the release itself,
    // then post, all below the next release.
    QTest::newRow("dev before alpha") << "2.0.dev5" << "2.0a1";
    QTest::newRow("dev of a pre-release before it") << "2.0a1.dev1" << "2.0a1";
    QTest::newRow("post after release") << "2.0" << "2.0.post1";
    QTest::newRow("post before next release") << "2.0.post9" << "2.0.1";
    QTest::newRow("dev of a post before it") << "2.0.post1.dev1" << "2.0.post1";
    // A dev of a post release lies between the release and that post release.
    QTest::newRow("release before dev of its post") << "2.0" << "2.0.post1.dev1";
}

void TestVersion::ordering()
{
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    const Version low = Version::parse(lower);
    const Version high = Version::parse(higher);
    // All three operators are checked so each agrees with the order.
    QVERIFY(low < high);
    QVERIFY(high > low);
    QVERIFY(low != high);
}

void TestVersion::refusesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("latest") << "latest";
    // Empty and blank text are refused rather than read as zero.
    QTest::newRow("empty") << "";
    QTest::newRow("only white space") << "   ";
    QTest::newRow("trailing dot") << "1.0.";
    QTest::newRow("unknown suffix") << "1.0-final";
    QTest::newRow("html page") << "<html>404</html>";
}

void TestVersion::refusesText()
{
    QFETCH(QString, text);
    // Any row that parses to a Version instead of throwing fails.
    QVERIFY_THROWS_EXCEPTION(InvalidValueError, Version::parse(text));
}

void TestVersion::missingTrailingNumbersAreZero()
{
    // 1.1 and 1.1.0 compare equal, yet toString keeps the given length: 1.1.0 prints with three
    // numbers.
    QCOMPARE(Version::parse("1.1"), Version::parse("1.1.0"));
    QCOMPARE(Version::parse("1.1.0").toString(), QStringLiteral("1.1.0"));
    // A nonzero number after trailing zeros still counts.
    QVERIFY(Version::parse("1.1.0.0.1") > Version::parse("1.1"));
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
