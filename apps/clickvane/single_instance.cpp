#include "single_instance.hpp"

#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

namespace {
// A request is a window name; anything longer is not ours.
constexpr qint64 kMaxRequest = 64;
}  // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& name, QObject* parent)
    : QObject(parent),
      socketPath_(folder + "/" + name + ".socket"),
      lock_(folder + "/" + name + ".lock") {
    lock_.setStaleLockTime(0);  // stale only when its process is gone
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::receive);
}

QString SingleInstance::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/clickvane-%1").arg(getuid());
    QDir().mkpath(fallback);
    QFile::setPermissions(fallback, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return fallback;
}

bool SingleInstance::claim() {
    if (!lock_.tryLock(0)) return false;
    // A socket left by a crashed instance would block listening.
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

bool SingleInstance::forward(const QString& request, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    // The running instance may still be starting: try until it listens.
    while (waited.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
            socket.write(request.toUtf8().left(kMaxRequest) + "\n");
            return socket.waitForBytesWritten(1000) && (socket.disconnectFromServer(), true);
        }
        QThread::msleep(100);
    }
    return false;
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
