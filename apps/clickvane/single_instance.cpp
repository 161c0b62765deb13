#include "single_instance.hpp"

#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

namespace {

// A request is a window name; anything longer is not ours.
constexpr qint64 kMaxRequest = 64;

QString socketPath(const QString& folder, const QString& name) {
    return folder + "/" + name + ".socket";
}

}  // namespace

std::unique_ptr<QLockFile> SingleInstance::lock(const QString& folder, const QString& name) {
    auto lock = std::make_unique<QLockFile>(folder + "/" + name + ".lock");
    lock->setStaleLockTime(0);  // stale only when its process is gone
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

bool SingleInstance::forward(const QString& folder, const QString& name, const QString& request,
                             int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    // The running instance may still be starting: try until it listens.
    while (waited.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(folder, name));
        if (socket.waitForConnected(500)) {
            socket.write(request.toUtf8().left(kMaxRequest) + "\n");
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

QString SingleInstance::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/clickvane-%1").arg(getuid());
    QDir().mkpath(fallback);
    QFile::setPermissions(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return fallback;
}

SingleInstance::SingleInstance(const QString& folder, const QString& name,
                               std::unique_ptr<QLockFile> lock, QObject* parent)
    : QObject(parent), socketPath_(socketPath(folder, name)), lock_(std::move(lock)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::receive);
}

bool SingleInstance::listen() {
    // A socket left by a crashed instance would block listening; the lock
    // says no other instance owns it.
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

void SingleInstance::receive() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest) socket->abort();
                return;
            }
            const QString request = QString::fromUtf8(socket->readLine(kMaxRequest + 2)).trimmed();
            socket->disconnectFromServer();
            emit requested(request);
        });
    }
}
