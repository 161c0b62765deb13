/*
 * Times two pieces of interface work without a visible window: painting the mouse surface from a
 * fixed snapshot, and handing the decision log a full set of lines. The benchmarks are registered
 * during static initialisation but run only inside main, while the QApplication that widgets need
 * is alive.
 */
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "core/engine_host.hpp"
#include "ui/decision_log.hpp"
#include "ui/mouse_surface.hpp"

namespace {

using clickvane::EngineHost;
using clickvane::SurfaceSize;

EngineHost::Snapshot threeContacts() {
    EngineHost::Snapshot snapshot;
    snapshot.surface = SurfaceSize::magicMouse();
    snapshot.splitX = 0.5f;
    snapshot.deadZoneLeft = 0.04f;
    snapshot.deadZoneRight = 0.04f;
    snapshot.mouseConnected = true;
    // One resting contact, one presser and one with neither flag, so a paint meets all three
    // cases.
    snapshot.contacts = {
        {.id = 3,
         .x = 0.3f,
         .y = 0.72f,
         .majorAxis = 11.5f,
         .minorAxis = 9,
         .angle = 0.35f,
         .size = 0.82f,
         .resting = true},
        {.id = 5,
         .x = 0.68f,
         .y = 0.66f,
         .majorAxis = 14,
         .minorAxis = 11,
         .angle = -0.25f,
         .size = 1.46f,
         .isPresser = true},
        {.id = 8,
         .x = 0.45f,
         .y = 0.22f,
         .majorAxis = 10,
         .minorAxis = 8,
         .angle = 0.9f,
         .size = 0.64f},
    };
    return snapshot;
}

void BM_PaintMouseSurface(benchmark::State& state) {
    const EngineHost::Snapshot snapshot = threeContacts();
    QImage canvas(220, 390, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new QImage holds uninitialised pixels, and later passes would otherwise paint over the
        // previous picture.
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        clickvane::ui::MouseSurface::paint(painter, snapshot, canvas.size());
        // Ends painting before the pixels are read; the canvas is reused by the next pass.
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_PaintMouseSurface)->Unit(benchmark::kMicrosecond);

/// A full log, shifted by `shift` lines, so every call shows something new.
std::vector<std::string> fullLog(int shift) {
    std::vector<std::string> lines;
    for (int i = 0; i < static_cast<int>(EngineHost::maxLogLines); ++i) {
        lines.push_back(
            "12:34:56  click → RIGHT (was LEFT)  [presser]  #3 x=0.30 resting "
            "Δsize=+0.01 score=0.00; #5 x=0.68 active Δsize=+0.21 score=0.50 " +
            std::to_string(i + shift));
    }
    return lines;
}

void BM_DecisionLogFromFullSnapshot(benchmark::State& state) {
    EngineHost host;
    clickvane::ui::DecisionLog log(host);
    log.resize(600, 500);
    // Line i of the second list equals line i + 1 of the first, as if one line had arrived and the
    // oldest had dropped out.
    const std::vector<std::string> logs[] = {fullLog(0), fullLog(1)};
    int which = 0;
    for (auto _ : state) {
        log.showLines(logs[which]);
        // Flips between 0 and 1, so no call gets the same lines as the one before.
        which ^= 1;
    }
}
BENCHMARK(BM_DecisionLogFromFullSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin on construction. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
