#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include "app/app_model.hpp"
#include "app_fakes.hpp"
#include "platform/linux_desktop/autostart_login_item.hpp"
#include "platform/linux_desktop/dbus_notifier.hpp"
#include "platform/linux_desktop/logind_session_monitor.hpp"
#include "platform/linux_desktop/logind_sleep_monitor.hpp"
#include "platform/linux_desktop/proc_running_programs.hpp"

namespace clickvane {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "clickvane-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

/// Start-up until the first status line, without devices: the desktop services
/// are the real Linux ones where this machine has them (the running programs,
/// the autostart folder, the buses), the tap and the battery are fakes.
void BM_AppModelStartUp(benchmark::State& state) {
    application();
    testing::AppFakes fakes;
    ProcRunningPrograms programs;
    AutostartLoginItem loginItem(std::filesystem::path(fakes.folder.path().toStdString()), {},
                                 "org.clickvane.Bench", "/usr/bin/clickvane");
    DBusNotifier notifier(QDBusConnection::sessionBus(), "org.clickvane.Bench");
    LogindSleepMonitor sleep(QDBusConnection::systemBus());
    LogindSessionMonitor session(QDBusConnection::systemBus(), uint(getpid()));
    fakes.notifierInUse = &notifier;
    fakes.loginItemInUse = &loginItem;
    fakes.programsInUse = &programs;
    fakes.sleepInUse = &sleep;
    fakes.sessionInUse = &session;
    for (auto _ : state) {
        auto model = std::make_unique<AppModel>(fakes.services());
        benchmark::DoNotOptimize(model->tapRunning());
        state.PauseTiming();
        model.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppModelStartUp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace clickvane
