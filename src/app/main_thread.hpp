#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace clickvane {

/// Runs `work(*object)` later on the main thread, if the object still exists
/// then. Callable from any thread: the object itself is only looked at on the
/// main thread.
template <typename Object, typename Work>
void postToMain(QPointer<Object> object, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [object = std::move(object), work = std::move(work)]() mutable {
            if (object) work(*object);
        },
        Qt::QueuedConnection);
}

}  // namespace clickvane
