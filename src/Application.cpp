#include "Application.h"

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
    return false;
}
