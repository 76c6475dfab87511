/*
 * Builds a window that shows the custom widgets in several states side by side, in group boxes
 * laid out on a grid, so they can be checked by eye under both themes. While building, the button
 * and icon sections record which widget shows which glyph in m_iconButtons, m_checkableButtons,
 * m_iconLabels and m_themedIconLabels. redrawIcons walks those lists and redraws every glyph in
 * the palette's current button-text colour. applyTheme switches the application palette and then
 * calls redrawIcons, so the icon labels have no pixmap until a theme has been applied.
 */
#include "GalleryWindow.h"

#include "AutoSizeControlButton.h"
#include "AutoSizeIconButton.h"
#include "BoundedSpinBox.h"
#include "CheckableControlButton.h"
#include "ColourWidget.h"
#include "ControlButton.h"
#include "DefaultIcons.h"
#include "ErrorDialog.h"
#include "FixedLabel.h"
#include "IconButton.h"
#include "NamedIcon.h"
#include "OutputLCD.h"
#include "StatusBarSeparator.h"
#include "Themes.h"
#include "WidgetUtilities.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace {

// One side length serves both as the icon labels' fixed size and as the pixmap size in
// redrawIcons, so each pixmap fills its label exactly.
constexpr int iconLabelSide = 24;

// Read from the application palette at call time, so after a theme change it returns the new
// theme's colour.
QColor buttonText()
{
    return QApplication::palette().color(QPalette::ButtonText);
}

// Captions are centred and top-aligned so they sit directly under the widget above them.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

GalleryWindow::GalleryWindow(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("TavrinWidgets gallery"));
    // Display widgets and buttons fill the top row, fields and dialogs the second, and the icon
    // table spans both columns of the third.
    auto *layout = new QGridLayout(this);
    layout->addWidget(displayWidgets(), 0, 0);
    layout->addWidget(buttons(), 0, 1);
    layout->addWidget(fields(), 1, 0);
    layout->addWidget(dialogs(), 1, 1);
    layout->addWidget(icons(), 2, 0, 1, 2);

    // The style sheets draw group titles inside the frame; keep the contents below them.
    for (QGroupBox *box : findChildren<QGroupBox *>())
        box->layout()->setContentsMargins(9, 24, 9, 9);
}

void GalleryWindow::applyTheme(const QString &theme)
{
    // The theme functions need the QApplication, so the core instance is cast to it.
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    // Any name other than "light" gets the dark theme, and m_theme then records "dark", so
    // toggleTheme alternates between exactly two values.
    if (theme == QLatin1String("light"))
        apply_light_theme(app);
    else
        apply_dark_theme(app);
    m_theme = theme == QLatin1String("light") ? theme : QStringLiteral("dark");
    // Icons are drawn with a fixed colour, so they must be redrawn after each palette change.
    redrawIcons();
}

void GalleryWindow::toggleTheme()
{
    // When m_theme is "dark" the light theme is chosen; any other value leads to the dark theme.
    applyTheme(m_theme == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark"));
}

void GalleryWindow::showErrorDialog()
{
    // The dialog gets a title, sample traceback lines (each ending in a newline) and a log path in
    // the temporary directory.
    auto *dialog = new ErrorDialog(QStringLiteral("Tavrin Velmora"),
        { QStringLiteral("Traceback (most recent call last):\n"),
            QStringLiteral("  in GalleryWindow::showErrorDialog\n"),
            QStringLiteral("InvalidValueError: Scale must be a float between 0 and 1.\n") },
        QDir::temp().filePath(QStringLiteral("Tavrin Velmora.log")));
    // The dialog has no parent, so deleting it on close keeps repeated clicks from accumulating
    // dialogs; open() returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QGroupBox *GalleryWindow::displayWidgets()
{
    auto *box = new QGroupBox(QStringLiteral("Display widgets"));
    auto *layout = new QGridLayout(box);

    layout->addWidget(new FixedLabel(QStringLiteral("Fixed label")), 0, 0, 1, 2);

    // No value is displayed, so it shows the widget's initial state.
    auto *fresh = new OutputLCD;
    auto *number = new OutputLCD;
    number->display(1234567);
    auto *negative = new OutputLCD;
    negative->display(-123456);
    auto *disabled = new OutputLCD;
    disabled->display(42);
    disabled->setEnabled(false);
    layout->addWidget(caption(QStringLiteral("fresh")), 1, 0);
    layout->addWidget(fresh, 1, 1);
    layout->addWidget(caption(QStringLiteral("1234567")), 2, 0);
    layout->addWidget(number, 2, 1);
    layout->addWidget(caption(QStringLiteral("-123456")), 3, 0);
    layout->addWidget(negative, 3, 1);
    layout->addWidget(caption(QStringLiteral("disabled")), 4, 0);
    layout->addWidget(disabled, 4, 1);

    // A status row shows two labels separated by StatusBarSeparator, with a stretch keeping them
    // to the left.
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("Update available")));
    statusRow->addWidget(new StatusBarSeparator);
    statusRow->addWidget(new QLabel(QStringLiteral("21.5 °C")));
    statusRow->addStretch();
    layout->addLayout(statusRow, 5, 0, 1, 2);
    return box;
}

QGroupBox *GalleryWindow::buttons()
{
    auto *box = new QGroupBox(QStringLiteral("Buttons"));
    auto *layout = new QGridLayout(box);

    // Glyph names, not ready icons, are kept so redrawIcons can redraw them in another colour.
    const GlyphName refresh { IconFont::MaterialDesignIcons, "refresh" };
    const GlyphName save { IconFont::MaterialDesignIcons, "content-save" };
    const GlyphName clear { IconFont::MaterialDesignIcons, "delete-forever" };
    const GlyphName theme { IconFont::MaterialDesignIcons, "theme-light-dark" };

    auto *iconButton = new IconButton(NamedIcon::icon(refresh));
    auto *autoIconButton = new AutoSizeIconButton(NamedIcon::icon(refresh), 1.0);
    autoIconButton->setFixedSize(40, 40);
    auto *labelled = new ControlButton(NamedIcon::icon(save), QStringLiteral("Save"));
    auto *autoControl = new AutoSizeControlButton(NamedIcon::icon(clear));
    auto *disabledControl = new AutoSizeControlButton(NamedIcon::icon(save));
    disabledControl->setEnabled(false);
    auto *grid = new CheckableControlButton(QStringLiteral("grid"), QStringLiteral("grid-off"));
    grid->setChecked(true);
    auto *zero = new CheckableControlButton(QStringLiteral("null"));
    auto *themeButton = new ControlButton(NamedIcon::icon(theme), QStringLiteral("Theme"));
    set_hover_tips(QStringLiteral("Switch between the dark and the light theme"), themeButton);
    connect(themeButton, &QToolButton::clicked, this, &GalleryWindow::toggleTheme);

    // Each button is paired with its glyph, including the disabled one, so every button is
    // recoloured on a theme change.
    m_iconButtons = { { iconButton, refresh }, { autoIconButton, refresh }, { labelled, save },
        { autoControl, clear }, { disabledControl, save }, { themeButton, theme } };
    // Checkable buttons are kept apart because they redraw through changeIcon with their checked
    // state.
    m_checkableButtons = { grid, zero };

    const QList<std::pair<QWidget *, QString>> cells {
        { iconButton, QStringLiteral("IconButton") },
        { autoIconButton, QStringLiteral("AutoSizeIconButton") },
        { labelled, QStringLiteral("ControlButton") },
        { autoControl, QStringLiteral("AutoSizeControlButton") },
        { disabledControl, QStringLiteral("disabled") },
        { grid, QStringLiteral("Checkable, checked") },
        { zero, QStringLiteral("Checkable") },
        { themeButton, QStringLiteral("toggles the theme") },
    };
    // Four cells per row, each widget row followed by a caption row; e.g. index 5 goes to row 5 /
    // 4 * 2 = 2, column 1, and its caption to row 3.
    for (int index = 0; index < cells.size(); ++index) {
        const int row = index / 4 * 2;
        const int column = index % 4;
        layout->addWidget(cells[index].first, row, column, Qt::AlignHCenter);
        layout->addWidget(caption(cells[index].second), row + 1, column);
    }
    return box;
}

QGroupBox *GalleryWindow::fields()
{
    auto *box = new QGroupBox(QStringLiteral("Fields"));
    auto *layout = new QGridLayout(box);

    auto *points = new BoundedSpinBox;
    points->setRange(10, 9999999);
    points->setValue(500);
    // With keyboard tracking off, the spin boxes emit valueChanged only when the typed value is
    // confirmed, not on every keystroke.
    points->setKeyboardTracking(false);
    auto *baseline = new BoundedSpinBox;
    baseline->setRange(-10000, 10000);
    baseline->setKeyboardTracking(false);
    layout->addWidget(new QLabel(QStringLiteral("Data points (10 to 9999999):")), 0, 0);
    layout->addWidget(points, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Baseline (-10000 to 10000):")), 1, 0);
    layout->addWidget(baseline, 1, 1);

    auto *dataLine = new ColourWidget(QStringLiteral("Data Line:"));
    dataLine->setColour(QStringLiteral("#FFB900"));
    auto *cross = new ColourWidget(QStringLiteral("Crosshair:"));
    cross->setColour(QStringLiteral("#39499c"));
    layout->addWidget(dataLine, 2, 0, 1, 2);
    layout->addWidget(cross, 3, 0, 1, 2);
    // The stretch on the empty row 4 keeps the fields packed at the top.
    layout->setRowStretch(4, 1);
    return box;
}

QGroupBox *GalleryWindow::icons()
{
    auto *box = new QGroupBox(QStringLiteral("default_icons and the glyphs the views draw"));
    auto *layout = new QGridLayout(box);

    using namespace default_icons;
    const QList<std::pair<const char *, GlyphName>> single {
        { "SEARCH_ICON", SEARCH_ICON },
        { "EXIT_ICON", EXIT_ICON },
        { "SAVE_ICON", SAVE_ICON },
        { "SAVE_SETTINGS_ICON", SAVE_SETTINGS_ICON },
        { "LOAD_ICON", LOAD_ICON },
        { "THEME_ICON", THEME_ICON },
        { "SOFTWARE_UPDATE_ICON", SOFTWARE_UPDATE_ICON },
        { "FIRMWARE_UPDATE_ICON", FIRMWARE_UPDATE_ICON },
    };
    // Themed icons are stored by constant name only, because their glyph is chosen per theme in
    // redrawIcons.
    const QList<const char *> themed { "MANUAL_ICON", "LICENSE_ICON", "THIRD_PARTY_ICON",
        "ABOUT_ICON" };
    const QList<GlyphName> views {
        { IconFont::MaterialDesignIcons, "power-plug" },
        { IconFont::MaterialDesignIcons, "power-plug-off" },
        { IconFont::MaterialDesignIcons, "thermometer" },
        { IconFont::MaterialDesignIcons, "thermometer-off" },
        { IconFont::MaterialDesignIcons, "play" },
        { IconFont::MaterialDesignIcons, "stop" },
        { IconFont::Phosphor, "arrows-out-line-vertical-bold" },
        { IconFont::MaterialDesignIcons, "palette" },
        { IconFont::MaterialDesignIcons, "grid" },
        { IconFont::MaterialDesignIcons, "grid-off" },
        { IconFont::MaterialDesignIcons, "null" },
        { IconFont::MaterialDesignIcons, "square" },
    };

    // The 8 single, 4 themed and 12 view glyphs make 24 cells, i.e. two rows of icons, each
    // followed by its caption row.
    constexpr int columns = 12;
    int cell = 0;
    const auto addIcon = [&](QLabel *icon, const QString &name) {
        icon->setFixedSize(iconLabelSide, iconLabelSide);
        const int row = cell / columns * 2;
        const int column = cell % columns;
        layout->addWidget(icon, row, column, Qt::AlignHCenter);
        auto *label = caption(name);
        label->setStyleSheet(QStringLiteral("font-size: 7pt"));
        layout->addWidget(label, row + 1, column);
        ++cell;
    };
    for (const auto &[name, glyph] : single) {
        auto *icon = new QLabel;
        m_iconLabels.append({ icon, glyph });
        // chopped(5) drops the trailing "_ICON", so "SEARCH_ICON" is captioned "SEARCH".
        addIcon(icon, QString::fromLatin1(name).chopped(5));
    }
    for (const char *name : themed) {
        auto *icon = new QLabel;
        m_themedIconLabels.append({ icon, name });
        addIcon(icon, QString::fromLatin1(name).chopped(5));
    }
    for (const GlyphName &glyph : views) {
        auto *icon = new QLabel;
        m_iconLabels.append({ icon, glyph });
        // View glyphs are captioned with their glyph name.
        addIcon(icon, QString::fromLatin1(glyph.name));
    }
    return box;
}

QGroupBox *GalleryWindow::dialogs()
{
    auto *box = new QGroupBox(QStringLiteral("Dialogs"));
    auto *layout = new QVBoxLayout(box);
    auto *error = new QPushButton(QStringLiteral("Show ErrorDialog"));
    connect(error, &QPushButton::clicked, this, &GalleryWindow::showErrorDialog);
    layout->addWidget(error);
    auto *note = new QLabel(QStringLiteral("The colour fields' swatch buttons open the colour "
                                           "dialog."));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
    return box;
}

void GalleryWindow::redrawIcons()
{
    const QColor colour = buttonText();
    for (const auto &[button, glyph] : std::as_const(m_iconButtons))
        button->setIcon(NamedIcon::icon(glyph, colour));
    for (CheckableControlButton *button : std::as_const(m_checkableButtons))
        button->changeIcon(button->isChecked());

    // Every label pixmap uses the same side as the label and the current button-text colour.
    const auto pixmap = [&colour](const GlyphName &glyph) {
        return NamedIcon::icon(glyph, colour).pixmap(QSize(iconLabelSide, iconLabelSide));
    };
    for (const auto &[label, glyph] : std::as_const(m_iconLabels))
        label->setPixmap(pixmap(glyph));

    using namespace default_icons;
    // Must hold the same constant names as the themed list in icons(); a label whose name has no
    // match here gets no pixmap.
    const QList<std::pair<const char *, ThemedGlyphName>> themed {
        { "MANUAL_ICON", MANUAL_ICON },
        { "LICENSE_ICON", LICENSE_ICON },
        { "THIRD_PARTY_ICON", THIRD_PARTY_ICON },
        { "ABOUT_ICON", ABOUT_ICON },
    };
    for (const auto &[label, name] : std::as_const(m_themedIconLabels)) {
        for (const auto &[constant, glyphs] : themed) {
            // Labels are matched by comparing the stored constant name with qstrcmp, and forTheme
            // picks the glyph for the current theme.
            if (qstrcmp(constant, name) == 0)
                label->setPixmap(pixmap(glyphs.forTheme(m_theme)));
        }
    }
}
