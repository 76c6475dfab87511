#pragma once

#include "IconFont.h"

#include <QList>
#include <QWidget>

#include <utility>

class QAbstractButton;
class QGridLayout;
class QGroupBox;
class QLabel;
class CheckableControlButton;

// Shows every widget of the library, and redraws the palette-coloured icons when the
// theme changes, as the application's owners of those widgets do.
class GalleryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit GalleryWindow(QWidget *parent = nullptr);

    QString theme() const { return m_theme; }

public slots:
    // "dark" or "light".
    void applyTheme(const QString &theme);
    void toggleTheme();
    void showErrorDialog();

private:
    QGroupBox *displayWidgets();
    QGroupBox *buttons();
    QGroupBox *fields();
    QGroupBox *icons();
    QGroupBox *dialogs();
    void redrawIcons();

    QString m_theme = QStringLiteral("dark");
    QList<std::pair<QAbstractButton *, GlyphName>> m_iconButtons;
    QList<CheckableControlButton *> m_checkableButtons;
    QList<std::pair<QLabel *, GlyphName>> m_iconLabels;
    QList<std::pair<QLabel *, const char *>> m_themedIconLabels;
};
