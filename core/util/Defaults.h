#pragma once

#include <QMap>
#include <QString>

// Values several parts of the console share. The maker's web addresses live under
// one reserved domain so that nothing here points at a real server.
namespace Defaults {

inline const QString WEB_DOMAIN = QStringLiteral("tavrin.example");
inline const QString REMOTE_UPDATE_URL =
    QStringLiteral("https://downloads.tavrin.example/velmora/latest-version.txt");
inline const QString DOWNLOAD_PAGE = QStringLiteral("https://www.tavrin.example/software#velmora");
inline const QString MANUAL_PAGE =
    QStringLiteral("https://www.tavrin.example/manuals/sipm-photodetector-user-manual.pdf");

inline const QString ORGANISATION = QStringLiteral("Tavrin");
inline const QString APP_NAME = QStringLiteral("Velmora");
// ORGANISATION, a blank, APP_NAME: the name the error dialog shows.
inline const QString SOFTWARE_NAME = ORGANISATION + QLatin1Char(' ') + APP_NAME;

// "Tavrin Velmora.log" in the temporary folder the platform reports now.
QString LOG_PATH();

inline const QMap<QString, QString> LINE_COLOUR{{QStringLiteral("dark"), QStringLiteral("#418FDE")},
                                                {QStringLiteral("light"), QStringLiteral("#39499c")}};
inline const QMap<QString, QString> CROSS_COLOUR{{QStringLiteral("dark"), QStringLiteral("#FFB900")},
                                                 {QStringLiteral("light"), QStringLiteral("#A5113F")}};

} // namespace Defaults
