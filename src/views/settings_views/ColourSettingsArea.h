#pragma once

#include "ColourWidget.h"
#include "FixedLabel.h"

#include <QFrame>
#include <QScrollArea>
#include <QSettings>

#include <array>

// The four plot colours, dark and light theme, read from and written to the settings
// store.
class ColourSettingsArea : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr const char *GROUP = "plot_colours";
    static constexpr const char *DARK_LINE_KEY = "dark_line_colour";
    static constexpr const char *LIGHT_LINE_KEY = "light_line_colour";
    static constexpr const char *DARK_CROSS_KEY = "dark_cross_colour";
    static constexpr const char *LIGHT_CROSS_KEY = "light_cross_colour";

    explicit ColourSettingsArea(QWidget *parent = nullptr);

    // Set by an edit or by restoring the defaults; cleared by reading or writing the store.
    bool changed = false;

    QFrame *const central_widget = new QFrame(this);
    FixedLabel *const dark_theme_label = new FixedLabel(tr("Dark Theme"), central_widget);
    ColourWidget *const dark_data_line = new ColourWidget(tr("Data Line:"), central_widget);
    ColourWidget *const dark_cross = new ColourWidget(tr("Crosshair:"), central_widget);
    FixedLabel *const light_theme_label = new FixedLabel(tr("Light Theme"), central_widget);
    ColourWidget *const light_data_line = new ColourWidget(tr("Data Line:"), central_widget);
    ColourWidget *const light_cross = new ColourWidget(tr("Crosshair:"), central_widget);

signals:
    void changed_signal();

public slots:
    void readColourConfig();
    void writeColourConfig();
    void settingChanged();
    void restoreDefaults();

private:
    struct Entry
    {
        const char *key;
        ColourWidget *field;
        QString fallback;
    };

    // In the order the store is read and written.
    std::array<Entry, 4> entries() const;
    static QString storedColour(const QSettings &settings, const Entry &entry);
};
