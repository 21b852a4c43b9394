// Desktop check helper: a character-like panel (a ring of opaque art with a transparent hole) over an ordinary
// window. Prints which window each press reaches; takes commands on standard input, one per line:
// "ignore on", "ignore off", "grow", "hide", "show". Quits at the end of its input.
#include "Platform/QtPanelWindow.hpp"
#include "Platform/ScreenCoordinates.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace quillabode;

namespace {

const char* const ring[] = {
    "............", "....####....", "..########..", "..##....##..", ".##......##.", ".##......##.",
    ".##......##.", ".##......##.", "..##....##..", "..########..", "....####....", "............",
};
constexpr int cells = 12;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string press(const char* who, const QMouseEvent* event) {
    const QPoint at = event->globalPosition().toPoint();
    return std::string(who) + " press " + std::to_string(at.x()) + " " + std::to_string(at.y());
}

class Below : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(60, 120, 200)); }
    void mousePressEvent(QMouseEvent* event) override { say(press("below", event)); }
};

class Art : public QWidget {
public:
    using QWidget::QWidget;

    // Draws the ring at `side` points and returns the drawing.
    const QImage& draw(int side, double scale) {
        image_ = QImage(QSize(side, side) * scale, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(scale);
        image_.fill(Qt::transparent);
        QPainter painter(&image_);
        const double cell = double(side) / cells;
        for (int row = 0; row < cells; ++row)
            for (int column = 0; column < cells; ++column)
                if (ring[row][column] == '#')
                    painter.fillRect(QRectF(column * cell, row * cell, cell, cell), QColor(255, 160, 40));
        painter.end();
        setGeometry(0, 0, side, side);
        update();
        return image_;
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPoint(0, 0), image_); }
    void mousePressEvent(QMouseEvent* event) override { say(press("panel", event)); }

private:
    QImage image_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Below below;
    below.setWindowTitle("below");
    below.setGeometry(200, 150, 800, 600);
    below.show();
    below.raise();
    below.activateWindow();

    QtPanelWindow panel;
    Art* art = new Art(&panel);
    auto place = [&](int side) {
        // The frame is given in global points, y up; the panel's top-left corner stays at (400, 250) in Qt.
        const QRect qt(400, 250, side, side);
        const Rect frame = ScreenCoordinates::toGlobal(QRectF(qt));
        panel.setFrame(frame);
        panel.setInputRegion(QtPanelWindow::alphaMap(art->draw(side, panel.backingScaleFactor())));
    };
    auto report = [&] {
        const QRect g = panel.geometry();
        say("panel " + std::to_string(g.x()) + " " + std::to_string(g.y()) + " " + std::to_string(g.width()) + " " +
            std::to_string(g.height()));
    };

    // Let the window manager map and focus the window below first.
    QTimer::singleShot(250, [&] {
        place(240);
        panel.orderFrontRegardless();
        QTimer::singleShot(250, [&] {
            say("below " + std::to_string(below.winId()));
            say(std::string("shape ") + (panel.inputShapeAvailable() ? "yes" : "no"));
            report();
            say("ready");
        });
    });

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<size_t>(count));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command == "ignore on")
                panel.setIgnoresMouseEvents(true);
            else if (command == "ignore off")
                panel.setIgnoresMouseEvents(false);
            else if (command == "grow")
                place(360);
            else if (command == "hide")
                panel.orderOut();
            else if (command == "show")
                panel.orderFrontRegardless();
            else {
                say("unknown " + command);
                continue;
            }
            // Shown again: answer once the window is on screen.
            for (int i = 0; i < 100 && panel.isVisible() && !panel.windowHandle()->isExposed(); ++i)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            QApplication::processEvents();
            report();
            say("done " + command);
        }
    });

    return app.exec();
}
