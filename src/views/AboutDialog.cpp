#include "AboutDialog.h"

#include "ProgramVersion.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QSvgRenderer>

namespace {

const QString BLUE_LOGO = QStringLiteral(":/tavrin-logo-blue-svg");
const QString WHITE_LOGO = QStringLiteral(":/tavrin-logo-white-svg");

// Light when text is darker than the window, as with dark text on a white window, which gets the
// blue logo.
bool paletteIsLight(const QPalette &palette)
{
    return palette.color(QPalette::WindowText).lightness()
        < palette.color(QPalette::Window).lightness();
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(QIcon(QStringLiteral(":/tavrin-icon")));

    // Only the starting choice; updateTheme swaps the logo when the theme changes.
    loadLogo(paletteIsLight(QApplication::palette()) ? BLUE_LOGO : WHITE_LOGO);

    QFont titleFont = title_text->font();
    titleFont.setWeight(QFont::DemiBold);
    title_text->setFont(titleFont);
    title_text->setStyleSheet(QStringLiteral("font-size: 18pt;"));
    title_text->setText(QApplication::applicationName());

    about_text->setText(
        QStringLiteral("Application for basic control of Tavrin Photodetectors.\nVersion %1")
            .arg(QLatin1String(PROGRAM_VERSION_TEXT)));
    attribution_text->setText(
        QStringLiteral("This software was developed with Qt 6, QCustomPlot, Open Sans, Phosphor "
                       "Icons, Material Design Icons.\n"
                       "Please see the software licenses for full copyright information."));
    copyright_text->setText(QStringLiteral(
        "Copyright \u00A9 2026 Tavrin. This program is free software under the GNU General "
        "Public License, version 3 or later."));
    // Wrapped, so long lines stay in column 1 instead of widening the window.
    for (QLabel *label : { about_text, attribution_text, copyright_text })
        label->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(license_button);
    buttons->addWidget(third_party_button);
    buttons->addWidget(close_button);

    auto *layout = new QGridLayout(this);
    // The logo spans rows 0 to 3, beside all four text labels.
    layout->addWidget(svg_logo, 0, 0, 4, 1);
    layout->addWidget(title_text, 0, 1);
    layout->addWidget(about_text, 1, 1);
    layout->addWidget(attribution_text, 2, 1);
    layout->addWidget(copyright_text, 3, 1);
    layout->addLayout(buttons, 4, 1, Qt::AlignRight);
    // Column 1 takes any extra width; column 0 keeps its 300-pixel minimum.
    layout->setColumnStretch(1, 1);
    layout->setColumnMinimumWidth(0, 300);
    layout->setColumnMinimumWidth(1, 400);

    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
}

void AboutDialog::updateTheme(const QString &theme)
{
    if (theme == QLatin1String("light"))
        loadLogo(BLUE_LOGO);
    else if (theme == QLatin1String("dark"))
        loadLogo(WHITE_LOGO);
}

void AboutDialog::loadLogo(const QString &resource)
{
    svg_logo->load(resource);
    // Set after each load, so the logo keeps its proportions whatever the widget's shape.
    svg_logo->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
}

void AboutDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window; other keys go on to QWidget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
