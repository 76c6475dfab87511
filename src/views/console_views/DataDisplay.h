#pragma once

#include <QGroupBox>

class CountLCD;
class ResultTitleLabel;

// The four count read-outs, each under its title: live, maximum, minimum and the
// count under the plot's cursor.
class DataDisplay : public QGroupBox
{
    Q_OBJECT

public:
    explicit DataDisplay(QWidget *parent = nullptr);

    ResultTitleLabel *const measure_label;
    CountLCD *const measure_lcd;
    ResultTitleLabel *const max_label;
    CountLCD *const max_lcd;
    ResultTitleLabel *const min_label;
    CountLCD *const min_lcd;
    ResultTitleLabel *const cursor_label;
    CountLCD *const cursor_lcd;

public slots:
    // With time on the plot's x axis the cursor's title says where the cursor stands,
    // "Cursor at 12.345 s"; NaN gives the plain "Cursor".
    void showCursorTime(double seconds);
    // Blank digits under the plain "Cursor": what the cursor read last is stale.
    void clearCursor();
};
