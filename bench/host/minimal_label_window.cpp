// The yardstick for the host's start-up: the smallest Qt Widgets program that shows one label.
// It ends as soon as its first frame is on screen, as selvaro_pharmacy does with
// --exit-after-first-frame, so both are timed from process start to the same moment.
#include <QApplication>
#include <QLabel>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstFrameExit final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && event->type() == QEvent::Expose && window->isExposed())
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("سلفارو للصيدلي"));
    label.resize(1280, 720);
    FirstFrameExit watcher;
    label.winId(); // the native window exists now, hidden, so the filter sees its first expose
    label.windowHandle()->installEventFilter(&watcher);
    label.show();
    const int code = application.exec();
    std::fflush(nullptr);
    std::_Exit(code);
}
