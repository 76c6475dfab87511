/*
 * Puts a catch-all around event delivery. notify forwards each event to QApplication and passes
 * any exception to the hook given at construction. reportError sends an error to that same hook,
 * or logs it under the root category when the running application is not an Application.
 */
#include "Application.h"

#include "util/LoggingFunctions.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcRoot, "root")

} // namespace

Application::Application(int &argc, char **argv, ErrorHook hook)
    : QApplication(argc, argv)
    , m_hook(std::move(hook))
{ }

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        m_hook(ErrorInfo::fromCurrentException());
    }
    // After an exception the event counts as not handled.
    return false;
}

void Application::reportError(const ErrorInfo &error)
{
    if (auto *application = qobject_cast<Application *>(QCoreApplication::instance())) {
        application->m_hook(error);
        return;
    }
    log_traceback(lcRoot(), error);
}
