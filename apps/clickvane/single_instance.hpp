#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

/// One running instance per user session. The first process holds a lock
/// file and listens on a local socket, both in the user's private runtime
/// folder; a later one finds the lock taken and hands its request (a window
/// name) to the first over the socket instead of starting.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    /// An exclusive `flock` on a file: the kernel lets go of it when the
    /// process ends, however it ends, so a lock is never left stale.
    class Lock {
      public:
        explicit Lock(int fd) : fd_(fd) {}
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        int fd_;
    };

    /// Where the lock and the socket live: `path`, or none with `problem` saying why.
    struct Folder {
        QString path;
        QString problem;
    };

    /// The lock of `name` in `folder`, taken; null when another process holds
    /// it, or when it cannot be taken at all (`problem` then says why). Needs
    /// no application object, so a second launch can tell before it asks for
    /// a display.
    static std::unique_ptr<Lock> lock(const QString& folder, const QString& name, QString& problem);
    /// Hands `request` to the running instance; false when none answered.
    static bool forward(const QString& folder, const QString& name, const QString& request,
                        int timeoutMs = 3000);
    /// The user's runtime folder; without one, a folder of the user's own in
    /// the temporary folder, which must prove private before it is used.
    static Folder runtimeFolder();

    /// Keeps `lock` and listens for later launches.
    SingleInstance(const QString& folder, const QString& name, std::unique_ptr<Lock> lock,
                   QObject* parent = nullptr);

    /// False when the socket cannot be opened; the instance runs on, unreachable.
    bool listen();

  signals:
    /// A later launch asked for something; the text is as it was sent.
    void requested(const QString& request);

  private:
    void receive();

    const QString socketPath_;
    std::unique_ptr<Lock> lock_;
    QLocalServer server_;
};
