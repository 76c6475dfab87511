/*
 * Creates a certificate authority and server certificates by running the openssl tool inside a
 * temporary directory, so every file name is relative to it. makeAuthority must succeed before
 * makeServer, which signs with ca.crt and ca.key.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

TestCertificates::TestCertificates() = default;

bool TestCertificates::_openssl(const QStringList &arguments) const
{
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // Success needs a normal exit with code 0 within 60 seconds; the merged output is never read.
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit
        && openssl.exitCode() == 0;
}

bool TestCertificates::makeAuthority()
{
    return m_dir.isValid()
        && _openssl({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
            "ca.crt", "-days", "2", "-subj", "/CN=Velmora test CA" });
}

bool TestCertificates::makeServer(const QString &name, const QString &alternative_name)
{
    // The extension file carries the subject alternative name into the signed certificate through
    // -extfile.
    QFile extensions(m_dir.filePath(name + ".ext"));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("subjectAltName=" + alternative_name.toLatin1() + '\n') < 0)
        return false;
    extensions.close();
    return _openssl({ "req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
               name + ".csr", "-subj", "/CN=" + name })
        && _openssl({ "x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile", name + ".ext" });
}
