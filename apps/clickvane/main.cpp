// The clickvane executable: one instance per session, the application model
// over the real Linux services, and its tray item and windows (or, headless,
// its status on standard output).

#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_model.hpp"
#include "app/build_info.hpp"
#include "linux_services.hpp"
#include "log_follower.hpp"
#include "single_instance.hpp"
#include "ui/app_shell.hpp"

using namespace clickvane;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(signalPipe[1], &byte, 1);
}

/// SIGTERM, SIGINT and SIGHUP (the terminal went away) end the event loop
/// like Quit does, so the mouse is released on the way out.
void quitOnSignals(QCoreApplication& app) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] const ssize_t ignored = read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool hasOption(int argc, char** argv, std::initializer_list<const char*> options) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            if (std::strcmp(argv[i], option) == 0) return true;
        }
    }
    return false;
}

/// A display Qt can be told to use: an X server, a Wayland compositor, or a
/// platform chosen by hand.
bool displayNamed() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

constexpr const char* noDisplay =
    "clickvane: no display to show the tray item on; start it in a desktop session, or with "
    "--headless\n";

/// Qt aborts when the display it was told about cannot be opened; this ends
/// the program with the same clear error instead (the kernel drops the lock).
void exitOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type != QtFatalMsg) return;
    std::fputs(noDisplay, stderr);
    std::_Exit(1);
}

/// The application object: a GUI one only where windows are wanted, so
/// headless runs, second launches and --help or --version need no display.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool needsDisplay) {
    if (!needsDisplay) return std::make_unique<QCoreApplication>(argc, argv);
    QtMessageHandler previous = qInstallMessageHandler(exitOnFatal);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return app;
}

void print(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString onOff(bool value) {
    return value ? "yes" : "no";
}

/// Headless: the model's state whenever it changes and every new log line.
void reportOnStandardOutput(AppModel& model, QCoreApplication& app) {
    auto status = [&model] {
        QString line =
            QStringLiteral("status: enabled %1, input access %2, tap running %3, mouse %4")
                .arg(onOff(model.settings().enabled), onOff(model.accessibilityGranted()),
                     onOff(model.tapRunning()), onOff(model.mouseConnected()));
        if (!model.mouseHeldBy().empty()) {
            QStringList holders;
            for (const std::string& name : model.mouseHeldBy())
                holders << QString::fromStdString(name);
            line += ", mouse held by " + holders.join(", ");
        }
        if (model.battery()) line += QStringLiteral(", battery %1%").arg(model.battery()->percent);
        if (model.multitouchError())
            line += ", device error: " + QString::fromStdString(*model.multitouchError());
        print(line);
    };
    for (auto changed : {&AppModel::accessibilityGrantedChanged, &AppModel::tapRunningChanged,
                         &AppModel::mouseConnectedChanged, &AppModel::batteryChanged,
                         &AppModel::multitouchErrorChanged, &AppModel::mouseHeldByChanged}) {
        QObject::connect(&model, changed, &app, status);
    }
    status();

    auto* follower = new LogFollower;
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &app, [&model, follower] {
        for (const std::string& line : follower->take(model.host().snapshot().log))
            print(QString::fromStdString(line));
    });
    QObject::connect(&app, &QObject::destroyed, [follower] { delete follower; });
    timer->start(200);
}

/// The window a launch asks for: its one argument, else the main window.
QString requestOf(const QStringList& positional) {
    return positional.isEmpty() ? QString("visualizer") : positional.first();
}

}  // namespace

int main(int argc, char** argv) {
    const QString appId = QString::fromUtf8(BuildInfo::appId.data(), BuildInfo::appId.size());
    const SingleInstance::Folder runtime = SingleInstance::runtimeFolder();
    // Taken before any application object exists: a second launch forwards
    // its request without needing a display, even when started headless.
    QString lockProblem = runtime.problem;
    std::unique_ptr<SingleInstance::Lock> lock;
    if (lockProblem.isEmpty()) lock = SingleInstance::lock(runtime.path, appId, lockProblem);
    const bool heldElsewhere = !lock && lockProblem.isEmpty();

    // The kind of application must be chosen before the options are parsed:
    // headless needs no display at all, and neither does a second launch nor
    // a question about the program itself.
    const bool headless = hasOption(argc, argv, {"--headless"});
    const bool asksAboutProgram =
        hasOption(argc, argv, {"-h", "--help", "-?", "--help-all", "-v", "--version"});
    const bool needsDisplay = !heldElsewhere && !headless && !asksAboutProgram;
    if (needsDisplay && !displayNamed()) {
        std::fputs(noDisplay, stderr);
        return 1;
    }
    std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, needsDisplay);
    QCoreApplication::setApplicationName("Clickvane");
    QCoreApplication::setApplicationVersion(
        QString::fromUtf8(BuildInfo::version.data(), BuildInfo::version.size()));

    QCommandLineParser parser;
    parser.setApplicationDescription("Makes a Magic Mouse click with the finger that pressed.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        {"demo", "Show a stand-in mouse with three fingers on it instead of the real one."});
    parser.addOption({"headless", "Run without tray or windows; status on standard output."});
    parser.addPositionalArgument("window", "Window to open: visualizer, settings or learn.",
                                 "[window]");
    parser.process(*app);

    const QStringList positional = parser.positionalArguments();
    const QString request = requestOf(positional);
    if (!ui::windowNamed(request.toStdString())) {
        std::fprintf(stderr, "clickvane: no window called \"%s\" (visualizer, settings, learn)\n",
                     request.toUtf8().constData());
        return 2;
    }
    if (heldElsewhere) {
        if (SingleInstance::forward(runtime.path, appId, request)) return 0;
        std::fprintf(stderr, "clickvane: another instance holds the lock but does not answer\n");
        return 1;
    }
    // Without a safe place for the lock and the socket this one runs on its
    // own: nothing of it is put where another user could reach it.
    std::unique_ptr<SingleInstance> instance;
    if (lock) {
        instance = std::make_unique<SingleInstance>(runtime.path, appId, std::move(lock));
        if (!instance->listen())
            std::fprintf(stderr,
                         "clickvane: later launches cannot reach this one (socket failed)\n");
    } else {
        std::fprintf(stderr, "clickvane: later launches cannot find this one: %s\n",
                     lockProblem.toUtf8().constData());
    }
    if (!headless) QGuiApplication::setDesktopFileName(appId);
    quitOnSignals(*app);

    LinuxServices services(parser.isSet("demo") ? LinuxServices::Devices::demo
                                                : LinuxServices::Devices::real);
    AppModel model(services.services());
    for (const std::string& line : services.notes())
        model.host().log(line);
    // Quitting must free the mouse at once, not whenever the process is gone.
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, &model, [&model] {
        if (model.tap().isRunning()) model.tap().stop();
    });

    if (headless) {
        if (instance)
            QObject::connect(instance.get(), &SingleInstance::requested, app.get(),
                             [](const QString& window) {
                                 print("headless: no window to open (" + window + ")");
                             });
        reportOnStandardOutput(model, *app);
        return app->exec();
    }

    QApplication::setQuitOnLastWindowClosed(false);
    ui::AppShell shell(model, ui::AppShell::Tray::wanted);
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::requested, &shell,
                         [&shell](const QString& name) {
                             if (auto window = ui::windowNamed(name.toStdString()))
                                 shell.open(*window);
                         });
    if (!positional.isEmpty() || parser.isSet("demo"))
        shell.open(*ui::windowNamed(request.toStdString()));
    return app->exec();
}
