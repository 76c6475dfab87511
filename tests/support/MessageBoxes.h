#pragma once

#include <QString>

class QMessageBox;

// The message boxes a window under test has shown.
namespace MessageBoxes {

// The visible box with this title, or nullptr.
QMessageBox *open(const QString &title);
// Closes every box and deletes what that leaves, so that none reaches the next test.
void closeAll();

} // namespace MessageBoxes
