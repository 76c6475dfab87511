#pragma once

#include "WorkerSignals.h"

#include <QRunnable>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThreadPool;

// Deletes a QObject in the thread it belongs to: a task can be released last by a
// pool thread while its signal object lives in the GUI thread.
struct DeleteInOwnThread
{
    void operator()(QObject *object) const;
};

// Starts a task that is not auto-deleted and keeps it alive until its run() has
// returned, even when every other owner lets it go before that.
void startTask(QThreadPool &pool, std::shared_ptr<QRunnable> task);

// A task that calls one function once and reports its result or its error.
class Worker : public QRunnable
{
public:
    using Function = std::function<QVariant()>;

    explicit Worker(Function function);

    // Binds the arguments; the return value reaches `result` as a QVariant (an
    // invalid one for functions that return nothing).
    template <typename Callable, typename... Args>
    explicit Worker(Callable function, Args... arguments)
        : Worker(Function([function = std::move(function),
                              ... arguments = std::move(arguments)]() mutable -> QVariant {
            if constexpr (std::is_void_v<std::invoke_result_t<Callable &, Args &...>>) {
                std::invoke(function, arguments...);
                return {};
            } else {
                return QVariant::fromValue(std::invoke(function, arguments...));
            }
        }))
    { }

    WorkerSignals *signalObject() const { return m_signals.get(); }

    // Emits error or result, then finished; never lets an error escape.
    void run() override;

private:
    Function m_function;
    std::unique_ptr<WorkerSignals, DeleteInOwnThread> m_signals { new WorkerSignals };
};
