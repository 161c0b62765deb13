#pragma once

#include <QLocalServer>
#include <QLockFile>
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
    /// The lock of `name` in `folder`, taken; null when another process holds
    /// it. Needs no application object, so a second launch can tell before
    /// it asks for a display.
    static std::unique_ptr<QLockFile> lock(const QString& folder, const QString& name);
    /// Hands `request` to the running instance; false when none answered.
    static bool forward(const QString& folder, const QString& name, const QString& request,
                        int timeoutMs = 3000);
    /// The user's runtime folder, or a per-user private one when the session has none.
    static QString runtimeFolder();

    /// Keeps `lock` and listens for later launches.
    SingleInstance(const QString& folder, const QString& name, std::unique_ptr<QLockFile> lock,
                   QObject* parent = nullptr);

    /// False when the socket cannot be opened; the instance runs on, unreachable.
    bool listen();

  signals:
    /// A later launch asked for something; the text is as it was sent.
    void requested(const QString& request);

  private:
    void receive();

    const QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
