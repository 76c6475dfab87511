#pragma once

#include <QLabel>
#include <QPushButton>
#include <QSvgWidget>
#include <QWidget>

class QKeyEvent;

// The maker's logo, what the program is and what it was built with, and buttons to
// the licence texts.
class AboutDialog : public QWidget
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QSvgWidget *const svg_logo = new QSvgWidget(this);
    QLabel *const title_text = new QLabel(this);
    QLabel *const about_text = new QLabel(this);
    QLabel *const attribution_text = new QLabel(this);
    QLabel *const copyright_text = new QLabel(this);
    QPushButton *const license_button = new QPushButton(QStringLiteral("License"), this);
    QPushButton *const third_party_button
        = new QPushButton(QStringLiteral("Third Party Licenses"), this);
    QPushButton *const close_button = new QPushButton(QStringLiteral("Close"), this);

public slots:
    // "light" shows the blue logo, "dark" the white one; any other name changes nothing.
    void updateTheme(const QString &theme);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadLogo(const QString &resource);
};
