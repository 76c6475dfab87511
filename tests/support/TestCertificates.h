#pragma once

#include <QString>
#include <QTemporaryDir>

// A certificate authority of the test's own, made with the openssl tool, and server
// certificates it signs.
class TestCertificates
{
public:
    TestCertificates();

    // Makes the authority; false when openssl fails.
    bool makeAuthority();
    // A key and a certificate signed by the authority for the subject alternative
    // name given ("IP:127.0.0.1", "DNS:elsewhere.test"); false when openssl fails.
    bool makeServer(const QString &name, const QString &alternative_name);

    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    QString certificateFile(const QString &name) const { return m_dir.filePath(name + ".crt"); }
    QString keyFile(const QString &name) const { return m_dir.filePath(name + ".key"); }

private:
    bool _openssl(const QStringList &arguments) const;

    QTemporaryDir m_dir;
};
