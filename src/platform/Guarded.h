#pragma once
// Keeps an error inside the handler it ends: that handler stops, and the
// error is shown (ReportError). Qt's signal and event delivery is not built
// to carry exceptions, so nothing may unwind through it; the application
// object's catch in notify() stays only as a last resort.
//
//   Guarded(handler)       a handler to connect to a signal;
//   GuardedCall(body)      runs body at once, for an overridden event handler;
//   GuardedPaint(f, body)  the same for a paint handler (see there).
//
// None of them allocates unless an error comes, and a try block costs
// nothing while none does, so they may wrap handlers that run often.

#include "platform/ErrorReport.h"

#include <QTimer>
#include <exception>
#include <functional>
#include <utility>

// The message of the error being handled; only inside a catch block.
inline QString CurrentErrorMessage()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error ended the operation.");
    }
}

template <typename F>
void GuardedCall(F &&body)
{
    // The message is shown after the catch block: the error is over by then,
    // also for the event loop the message dialog runs.
    QString failure;
    try {
        std::forward<F>(body)();
        return;
    } catch (...) {
        failure = CurrentErrorMessage();
    }
    ReportError(failure);
}

template <typename F>
auto Guarded(F handler)
{
    // The trailing return type lets Qt's connect find how many of a
    // signal's arguments the handler takes.
    return [handler = std::move(handler)](auto &&...args) -> decltype(std::invoke(handler, args...), void()) {
        GuardedCall([&] { std::invoke(handler, std::forward<decltype(args)>(args)...); });
    };
}

// For a paint handler. No dialog may open while a widget paints, and a paint
// that failed fails again at every repaint, the repaint under the message
// dialog among them. So the message is shown from the event loop once the
// paint is over, and only once while the paints go on failing: failing is
// the handler's own flag of that, cleared by the next paint that succeeds.
template <typename F>
void GuardedPaint(bool &failing, F &&body)
{
    try {
        std::forward<F>(body)();
        failing = false;
    } catch (...) {
        if (!std::exchange(failing, true))
            QTimer::singleShot(0, [message = CurrentErrorMessage()] { ReportError(message); });
    }
}
