// Desktop check helper: an ordinary window filling the screen below the characters. Prints "below press X Y"
// for every press that reaches it, and "ready" once it is shown.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class Below : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(60, 120, 200)); }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        say("below press " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Below below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    // Not the whole screen: a window manager may take a screen-sized window for a full-screen one and keep it on top.
    below.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 40, 0, -10));
    below.show();
    QTimer::singleShot(300, [] { say("ready"); });
    return QApplication::exec();
}
