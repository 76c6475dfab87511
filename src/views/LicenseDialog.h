#pragma once

#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

class QKeyEvent;

// One licence text file, read-only: the program's own licence, or the licences of the
// software it uses.
class LicenseDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *LICENSE_FILE = "LICENSE.txt";
    static constexpr const char *THIRD_PARTY_FILE = "THIRD-PARTY-LICENSES.txt";

    explicit LicenseDialog(bool third_party = false, QWidget *parent = nullptr);

    // The file's text with every line end as a line feed, from the first of
    // licenseFolders() that holds it; a sentence naming the file and the folders when
    // it is missing, unreadable or not UTF-8.
    static QString loadLicense(bool third_party);
    // Beside the executable, the installed data folder, the working folder.
    static QStringList licenseFolders();

    QTextEdit *const license_box = new QTextEdit(this);
    QPushButton *const close_button = new QPushButton(QStringLiteral("Close"), this);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
