/*
 * Edits four plot colours, a line and a cross colour for each of the dark and light themes, and
 * moves them to and from QSettings under one group. entries() ties each settings key to its field
 * and default, and every loop goes through it, so the four stay in step. A field's change sets
 * changed and emits changed_signal; reading or writing the store clears changed again.
 */
#include "ColourSettingsArea.h"

#include "util/Defaults.h"
#include "util/LoggingFunctions.h"

#include <QGridLayout>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcColourSettings, "src.views.settings_views.ColourSettingsArea")

ColourSettingsArea::ColourSettingsArea(QWidget *parent)
    : QScrollArea(parent)
{
    central_widget->setAccessibleName(QStringLiteral("Plot Colours"));

    auto *layout = new QGridLayout(central_widget);
    layout->addWidget(dark_theme_label, 0, 0);
    layout->addWidget(dark_data_line, 1, 0);
    layout->addWidget(dark_cross, 2, 0);
    layout->addWidget(light_theme_label, 3, 0);
    layout->addWidget(light_data_line, 4, 0);
    layout->addWidget(light_cross, 5, 0);
    // Not widget-resizable: the panel keeps the size it is given here.
    setWidget(central_widget);

    // Each field's changed_signal is forwarded through settingChanged, so any one of the four
    // marks the whole area changed.
    for (const Entry &entry : entries())
        connect(
            entry.field, &ColourWidget::changed_signal, this, &ColourSettingsArea::settingChanged);
}

std::array<ColourSettingsArea::Entry, 4> ColourSettingsArea::entries() const
{
    return { {
        { DARK_LINE_KEY, dark_data_line, Defaults::LINE_COLOUR.value(QStringLiteral("dark")) },
        { LIGHT_LINE_KEY, light_data_line, Defaults::LINE_COLOUR.value(QStringLiteral("light")) },
        { DARK_CROSS_KEY, dark_cross, Defaults::CROSS_COLOUR.value(QStringLiteral("dark")) },
        { LIGHT_CROSS_KEY, light_cross, Defaults::CROSS_COLOUR.value(QStringLiteral("light")) },
    } };
}

// A colour field refuses text that is not hexadecimal, so anything in the store but
// "#RRGGBB" gives way to the default rather than leave the fields half loaded.
QString ColourSettingsArea::storedColour(const QSettings &settings, const Entry &entry)
{
    // Anchored, with exactly six hex digits. "#1a2B3c" is kept, while "1a2b3c", "#abc" or
    // "#1a2b3c4d" fall back to the default.
    static const QRegularExpression colourPattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QVariant stored = settings.value(QLatin1String(entry.key));
    // A key missing from the store gives the default silently; only a value that is present but
    // malformed is logged.
    if (!stored.isValid())
        return entry.fallback;
    const QString colour = stored.toString();
    if (colourPattern.match(colour).hasMatch())
        return colour;
    log_warning(lcColourSettings(),
        QStringLiteral("Stored %1 \"%2\" is not a colour; using %3")
            .arg(QLatin1String(entry.key), colour, entry.fallback));
    return entry.fallback;
}

void ColourSettingsArea::readColourConfig()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(GROUP));
    for (const Entry &entry : entries())
        entry.field->setColour(storedColour(settings, entry));
    settings.endGroup();
    // Cleared after the fields are filled, so loading the store does not count as a pending
    // change.
    changed = false;
}

void ColourSettingsArea::writeColourConfig()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(GROUP));
    for (const Entry &entry : entries())
        settings.setValue(QLatin1String(entry.key), entry.field->colour().toUpper());
    settings.endGroup();
    changed = false;
}

void ColourSettingsArea::settingChanged()
{
    changed = true;
    emit changed_signal();
}

void ColourSettingsArea::restoreDefaults()
{
    for (const Entry &entry : entries())
        entry.field->setColour(entry.fallback);
    // Called once after all four fields are reset, so listeners see one change whether or not
    // setColour emits anything itself.
    settingChanged();
}
