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
    /// `folder` is private to the user ($XDG_RUNTIME_DIR); `name` the application id.
    SingleInstance(const QString& folder, const QString& name, QObject* parent = nullptr);

    /// Takes the lock and starts listening; false when another instance runs.
    bool claim();
    /// Hands `request` to the running instance; false when none answered.
    bool forward(const QString& request, int timeoutMs = 3000);

    /// The user's runtime folder, or a per-user temporary one when the session has none.
    static QString runtimeFolder();

  signals:
    /// A later launch asked for something; the text is as it was sent.
    void requested(const QString& request);

  private:
    void receive();

    const QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};
