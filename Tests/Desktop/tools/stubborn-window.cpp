// Desktop check helper: a window that ignores every request to close it; only a signal ends it.
#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

namespace {

class StubbornWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stubborn"));
    StubbornWindow window;
    window.setWindowTitle(QStringLiteral("stubborn-window"));
    window.resize(240, 120);
    window.show();
    return QApplication::exec();
}
