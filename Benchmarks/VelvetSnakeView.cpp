// The game view's paint at device pixel ratio 2 with a 2,000-cell snake on a 1440 x 875 point board: the whole
// view (the board's dots come from the image drawn once), and the glow's repaint of the food's surroundings.
// Targets: a full paint at most 6 ms (the fastest step is 45 ms), the glow's repaint at most 1 ms.
#include "Foundation/Geometry.hpp"
#include "Snake/SnakeBoardLayout.hpp"
#include "Snake/SnakeGameView.hpp"

#include "ManualScheduler.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace quillabode;

namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "VelvetSnakeViewBenchmark";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Every window at two device pixels per point.
    setenv("QT_SCALE_FACTOR", "2", 1);
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

/// A snake of the given length laid along the rows, up from the middle, with the food just ahead.
SnakeGame longSnake(std::int64_t columns, std::int64_t rows, std::int64_t length) {
    SnakeGame* playing = nullptr;
    // The cell after the head along the path: to the row's end, one up, and back the other way.
    const auto next = [&playing](const std::vector<SnakeCell>& cells) {
        const SnakeGame& game = *playing;
        const SnakeCell head = game.body().front();
        SnakeCell target = head;
        if (game.direction() == SnakeDirection::up)
            target.x += head.x == 0 ? 1 : -1;
        else if (game.direction() == SnakeDirection::right)
            target = head.x + 1 < game.columns() ? SnakeCell{head.x + 1, head.y} : SnakeCell{head.x, head.y + 1};
        else
            target = head.x > 0 ? SnakeCell{head.x - 1, head.y} : SnakeCell{head.x, head.y + 1};
        for (const auto& cell : cells)
            if (cell == target) return cell;
        return cells.front();
    };
    // The first food lies just right of the starting head.
    const auto first = [columns, rows](const std::vector<SnakeCell>& cells) {
        for (const auto& cell : cells)
            if (cell == SnakeCell{columns / 2 + 1, rows / 2}) return cell;
        return cells.front();
    };
    SnakeGame game(columns, rows, first);
    playing = &game;
    while (static_cast<std::int64_t>(game.body().size()) < length && game.status() == SnakeStatus::running) {
        const SnakeCell head = game.body().front();
        if (game.direction() == SnakeDirection::right && head.x + 1 == columns)
            game.turn(SnakeDirection::up);
        else if (game.direction() == SnakeDirection::left && head.x == 0)
            game.turn(SnakeDirection::up);
        else if (game.direction() == SnakeDirection::up)
            game.turn(head.x == 0 ? SnakeDirection::right : SnakeDirection::left);
        game.step(next);
    }
    return game;
}

struct Rig {
    testing::ManualScheduler scheduler;
    SnakeBoardLayout board{Size{1440, 875}, 2, 2};
    SnakeGameView view;
    QImage image;

    Rig()
        : view(board, longSnake(board.columns, board.rows, 2000), 12,
               SnakeGameView::Environment{scheduler, scheduler, nullptr}),
          image(QSize(2880, 1750), QImage::Format_ARGB32_Premultiplied) {
        view.resize(1440, 875);
        image.setDevicePixelRatio(2);
        paint(QRegion());
    }
    void paint(const QRegion& region) {
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), region, QWidget::RenderFlags());
    }
};

} // namespace

static void BM_FullPaint(benchmark::State& state) {
    ensureApplication();
    Rig rig;
    if (rig.view.game().body().size() < 2000) state.SkipWithError("the snake is short");
    for (auto _ : state) {
        rig.view.render(&rig.image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = static_cast<double>(rig.view.game().body().size());
    state.counters["ratio"] = rig.view.devicePixelRatioF();
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

static void BM_GlowRepaint(benchmark::State& state) {
    ensureApplication();
    Rig rig;
    const auto& food = rig.view.game().food();
    if (!food) {
        state.SkipWithError("no food");
        return;
    }
    const double u = rig.board.artUnit;
    const Rect area = rig.board.rect(*food).insetBy(-4 * u, -4 * u);
    const QRect region(static_cast<int>(area.minX()), static_cast<int>(875 - area.maxY()),
                       static_cast<int>(area.width()), static_cast<int>(area.height()));
    for (auto _ : state) {
        rig.view.render(&rig.image, region.topLeft(), QRegion(region), QWidget::RenderFlags());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlowRepaint)->Unit(benchmark::kMillisecond);
