#pragma once

class QTemporaryDir;

// Points this process's settings store into dir, with Qt's test mode on and the
// program's organisation and application names, so that test programs running side
// by side never share a store and never touch the user's own.
bool useTestSettingsStore(const QTemporaryDir &dir);
