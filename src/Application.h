#pragma once

#include "ErrorInfo.h"

#include <QApplication>

#include <functional>

// The Qt application with the last line of defence for errors: whatever escapes
// an event handler in the GUI thread goes to the error hook instead of ending the
// program.
class Application : public QApplication
{
    Q_OBJECT

public:
    using ErrorHook = std::function<void(const ErrorInfo &)>;

    Application(int &argc, char **argv, ErrorHook hook);

    bool notify(QObject *receiver, QEvent *event) override;

    // Hands an error that no component handles to the hook the application was
    // made with; under any other application object it is logged at ERROR.
    static void reportError(const ErrorInfo &error);

private:
    ErrorHook m_hook;
};
