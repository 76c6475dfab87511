#pragma once

#include <QString>

class QApplication;

// Dark palette, the Fusion style and the dark style sheet, for the whole application.
void apply_dark_theme(QApplication &app);
// Light palette, the Fusion style and the light style sheet, for the whole application.
void apply_light_theme(QApplication &app);
// Sets the Fusion style and the style sheet of theme "dark" or "light". Throws
// InvalidValueError for any other name, after the style is already set.
void _apply_base_theme(QApplication &app, const QString &theme);
// Registers Open Sans Regular and Italic from the application's resources.
void add_open_sans();
