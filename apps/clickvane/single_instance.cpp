/*
 * Decides which process is the first and carries a short text from later launches to it. A launch
 * picks a folder, then tries the lock: the winner builds the object around that lock and calls
 * listen(), a loser calls forward(). A request travels as one line of UTF-8 ending in a newline,
 * and receive() turns it into the `requested` signal. Both sides must use the same folder and
 * name, since the lock and socket paths are made from them.
 */
#include "single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/private_folder.hpp"

namespace {

// A request is a window name; anything longer is not ours.
constexpr qint64 kMaxRequest = 64;

QString socketPath(const QString& folder, const QString& name) {
    return folder + "/" + name + ".socket";
}

}  // namespace

// Closing the descriptor gives up the flock. The lock file itself stays on disk, so later
// processes compete for the same file.
SingleInstance::Lock::~Lock() {
    ::close(fd_);
}

std::unique_ptr<SingleInstance::Lock> SingleInstance::lock(const QString& folder,
                                                           const QString& name, QString& problem) {
    const QByteArray path = QFile::encodeName(folder + "/" + name + ".lock");
    // Never through a link and never waiting on something that is not a file.
    const int fd =
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // Saved at once, because later calls may overwrite errno before the message is built.
    const int openError = errno;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = QStringLiteral("cannot use the lock %1: %2")
                      .arg(QString::fromLocal8Bit(path),
                           fd < 0 ? QString::fromLocal8Bit(std::strerror(openError))
                                  : QStringLiteral("not a regular file"));
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // LOCK_NB makes this fail immediately, rather than wait, when another process has the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        // EWOULDBLOCK means another holder, and `problem` is left untouched. The caller tells the
        // two null results apart by that, so it must pass `problem` in empty.
        if (lockError != EWOULDBLOCK)
            problem = QStringLiteral("cannot lock %1: %2")
                          .arg(QString::fromLocal8Bit(path),
                               QString::fromLocal8Bit(std::strerror(lockError)));
        ::close(fd);
        return nullptr;
    }
    // From here the Lock owns the descriptor.
    return std::make_unique<Lock>(fd);
}

bool SingleInstance::forward(const QString& folder, const QString& name, const QString& request,
                             int timeoutMs) {
    // The limit is checked only between tries, so the call can overrun it: a try begun at 2.9 s
    // may still wait 500 ms to connect and 1 s to write.
    QElapsedTimer waited;
    waited.start();
    // The running instance may still be starting: try until it listens.
    while (waited.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(socketPath(folder, name));
        if (socket.waitForConnected(500)) {
            // The cut is in bytes, at 64, and the newline comes on top: receive() waits for it
            // before it reads anything.
            socket.write(request.toUtf8().left(kMaxRequest) + "\n");
            // True means the bytes were written to the socket, not that the request was acted on.
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

SingleInstance::Folder SingleInstance::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable that names a missing folder counts as unset.
    if (!runtime.isEmpty() && QDir(runtime).exists()) return {runtime, {}};
    const std::filesystem::path fallback =
        clickvane::perUserFolder(QDir::tempPath().toStdString(), "clickvane");
    // A value here is a failure, so the path stays empty and the reason is passed on.
    if (auto problem = clickvane::makePrivateFolder(fallback))
        return {{}, QString::fromStdString(*problem)};
    return {QString::fromStdString(fallback.string()), {}};
}

SingleInstance::SingleInstance(const QString& folder, const QString& name,
                               std::unique_ptr<Lock> lock, QObject* parent)
    : QObject(parent), socketPath_(socketPath(folder, name)), lock_(std::move(lock)) {
    // Restricts the socket to the same user; it has to be set before listen() to take effect.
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
    // One signal may find several connections waiting, so all are drained.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data can arrive in pieces. A partial line is left in the buffer until the next
            // signal, but over 64 bytes without a newline end the connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequest) socket->abort();
                return;
            }
            // 66 leaves room for 64 bytes and the newline, which trimmed() then removes.
            const QString request = QString::fromUtf8(socket->readLine(kMaxRequest + 2)).trimmed();
            // One request per connection; the disconnect also leads to the socket's deletion.
            socket->disconnectFromServer();
            emit requested(request);
        });
    }
}
