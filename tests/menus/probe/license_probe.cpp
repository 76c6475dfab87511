// Prints the text of the program's licence window, a line "----", then the text of the
// third-party licence window, as they are when a program in this folder is started from
// the working folder it is given.
#include "views/LicenseDialog.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    const QApplication app(argc, argv);
    const LicenseDialog own(false);
    const LicenseDialog thirdParty(true);
    const QString shown = own.license_box->toPlainText() + QStringLiteral("\n----\n")
        + thirdParty.license_box->toPlainText();
    std::fputs(shown.toUtf8().constData(), stdout);
    return 0;
}
