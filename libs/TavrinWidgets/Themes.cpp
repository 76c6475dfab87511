/*
 * Applies a whole-application theme in two steps. First comes the palette, built from one table of
 * role colours for every colour group and a second table that overrides some roles for the
 * disabled group. Then _apply_base_theme sets the Fusion style and loads the matching style sheet
 * from the resources. apply_dark_theme and apply_light_theme each pair their palette with their
 * theme name, so the palette and the sheet always match. The bundled Open Sans faces are
 * registered here as well.
 */
#include "Themes.h"

#include "InvalidValueError.h"
#include "ResourceFont.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QPalette>

#include <array>
#include <utility>

namespace {

using RoleColour = std::pair<QPalette::ColorRole, QColor>;

QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// The array sizes fix how many roles each table sets: 20 for all groups and 5 for the disabled
// group alone. A table with one role more or fewer does not compile.
QPalette buildPalette(
    const std::array<RoleColour, 20> &allGroups, const std::array<RoleColour, 5> &disabledOnly)
{
    // An empty palette, so roles left unset keep what Qt derives from the platform.
    QPalette palette;
    // setColor without a group sets Active, Inactive and Disabled alike; the second loop then
    // replaces those disabled entries with their own colours.
    for (const auto &[role, colour] : allGroups)
        palette.setColor(role, colour);
    for (const auto &[role, colour] : disabledOnly)
        palette.setColor(QPalette::Disabled, role, colour);
    return palette;
}

QPalette darkPalette()
{
    // Every group gets the twenty colours of the first table; the second table then replaces five
    // of them for disabled widgets only.
    return buildPalette({ {
                            { QPalette::Window, rgb(0x353535) },
                            { QPalette::WindowText, rgb(0xDDDDDE) },
                            { QPalette::Base, rgb(0x2A2B2D) },
                            { QPalette::AlternateBase, rgb(0x151617) },
                            { QPalette::ToolTipBase, rgb(0x353535) },
                            { QPalette::ToolTipText, rgb(0xDDDDDE) },
                            { QPalette::PlaceholderText, rgb(0x76787B) },
                            { QPalette::Text, rgb(0xDDDDDE) },
                            { QPalette::Button, rgb(0x353535) },
                            { QPalette::ButtonText, rgb(0xDDDDDE) },
                            { QPalette::BrightText, rgb(0xFFFFFF) },
                            { QPalette::Light, rgb(0xDDDDDE) },
                            { QPalette::Midlight, rgb(0xBBBBBD) },
                            { QPalette::Mid, rgb(0x989A9C) },
                            { QPalette::Dark, rgb(0x2A2B2D) },
                            { QPalette::Shadow, rgb(0x151617) },
                            { QPalette::Highlight, rgb(0x418FDE) },
                            { QPalette::HighlightedText, rgb(0x151617) },
                            { QPalette::Link, rgb(0x00B4C5) },
                            { QPalette::LinkVisited, rgb(0x418FDE) },
                        } },
        { {
            { QPalette::WindowText, rgb(0x76787B) },
            { QPalette::Text, rgb(0x76787B) },
            { QPalette::ButtonText, rgb(0x76787B) },
            { QPalette::Highlight, rgb(0x2A2B2D) },
            { QPalette::HighlightedText, rgb(0x76787B) },
        } });
}

QPalette lightPalette()
{
    return buildPalette({ {
                            { QPalette::Window, rgb(0xEBEEF7) },
                            { QPalette::WindowText, rgb(0x151617) },
                            { QPalette::Base, rgb(0xF5F6FB) },
                            { QPalette::AlternateBase, rgb(0xE0E5F4) },
                            { QPalette::ToolTipBase, rgb(0xF5F6FB) },
                            { QPalette::ToolTipText, rgb(0x151617) },
                            { QPalette::PlaceholderText, rgb(0x76787B) },
                            { QPalette::Text, rgb(0x151617) },
                            { QPalette::Button, rgb(0xE0E5F4) },
                            { QPalette::ButtonText, rgb(0x151617) },
                            { QPalette::BrightText, rgb(0xDDDDDE) },
                            { QPalette::Light, rgb(0xF5F6FB) },
                            { QPalette::Midlight, rgb(0xEBEEF7) },
                            { QPalette::Mid, rgb(0xBBBBBD) },
                            { QPalette::Dark, rgb(0x989A9C) },
                            { QPalette::Shadow, rgb(0x151617) },
                            { QPalette::Highlight, rgb(0x39499C) },
                            { QPalette::HighlightedText, rgb(0xF5F6FB) },
                            { QPalette::Link, rgb(0x056345) },
                            { QPalette::LinkVisited, rgb(0x06845C) },
                        } },
        { {
            { QPalette::WindowText, rgb(0x76787B) },
            { QPalette::Text, rgb(0x76787B) },
            { QPalette::ButtonText, rgb(0x76787B) },
            { QPalette::Highlight, rgb(0xBBBBBD) },
            { QPalette::HighlightedText, rgb(0x76787B) },
        } });
}

// Only the exact lowercase names match, so "Dark" or an empty string throws InvalidValueError.
QString styleSheetResource(const QString &theme)
{
    if (theme == QLatin1String("dark"))
        return QStringLiteral(":/dark-stylesheet");
    if (theme == QLatin1String("light"))
        return QStringLiteral(":/light-stylesheet");
    throw InvalidValueError(QStringLiteral("Invalid theme: %1").arg(theme));
}

} // namespace

void apply_dark_theme(QApplication &app)
{
    app.setPalette(darkPalette());
    // The name is fixed and valid, so _apply_base_theme cannot throw here and leave the new
    // palette without its sheet.
    _apply_base_theme(app, QStringLiteral("dark"));
}

void apply_light_theme(QApplication &app)
{
    app.setPalette(lightPalette());
    _apply_base_theme(app, QStringLiteral("light"));
}

void _apply_base_theme(QApplication &app, const QString &theme)
{
    // Fusion draws from the application palette, so the colours set by the callers take effect on
    // every platform.
    app.setStyle(QStringLiteral("Fusion"));
    QFile sheet(styleSheetResource(theme));
    // A missing sheet reads as empty text and clears the previous one.
    sheet.open(QIODevice::ReadOnly | QIODevice::Text);
    const QString text = QString::fromUtf8(sheet.readAll());
    // Setting the same sheet again would only re-polish every widget, which costs a new
    // window a good part of its start.
    if (text != app.styleSheet())
        app.setStyleSheet(text);
}

// Each face is registered on its own. A resource that is not a font only gives an id of -1, which
// is ignored here.
void add_open_sans()
{
    add_resource_font(QStringLiteral(":/open-sans"));
    add_resource_font(QStringLiteral(":/open-sans-italic"));
}
