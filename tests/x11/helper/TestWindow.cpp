// A second X11 client for the X11 tests, driven by its command line and reporting on
// standard output, one line per fact:
//   window <instance> <class> [icon]
//                              shows a window with that WM_CLASS (and a 16x16 icon when
//                              asked), takes the keyboard,
//                              prints "ready <window id>" once it has it, then
//                              "press|release <keycode> <state>" for every key event
//   copy <text> [type...]      owns the clipboard with text/plain and each extra type
//                              (same bytes), prints "ready", and keeps it until killed
//   copy-as <instance> <class> <text>
//                              a program in the background copying: shows a window with
//                              that WM_CLASS that never takes the keyboard, then copies
//                              <text> as "copy" does
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QClipboard>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class RecordingWindow final : public QRasterWindow {
public:
    RecordingWindow()
    {
        connect(this, &QWindow::activeChanged, this, [this] {
            if (isActive() && !m_announced) {
                m_announced = true;
                say("ready " + QByteArray::number(quint64(winId())));
            }
        });
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
    void keyPressEvent(QKeyEvent *event) override { report("press", event); }
    void keyReleaseEvent(QKeyEvent *event) override { report("release", event); }

private:
    static void report(const char *what, const QKeyEvent *event)
    {
        say(QByteArray(what) + ' ' + QByteArray::number(event->nativeScanCode()) + ' '
            + QByteArray::number(event->nativeModifiers()));
    }

    bool m_announced = false;
};

void setWMClass(QWindow &window, const QByteArray &instance, const QByteArray &klass)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QByteArray value = instance + '\0' + klass + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, quint32(value.size()), value.constData());
    xcb_flush(x11->connection());
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("window")) {
        RecordingWindow window;
        window.resize(200, 100);
        if (args.size() >= 5 && args.at(4) == QLatin1String("icon")) {
            QPixmap icon(16, 16);
            icon.fill(Qt::red);
            window.setIcon(QIcon(icon));
        }
        window.create();
        setWMClass(window, args.at(2).toLatin1(), args.at(3).toLatin1());
        window.show();
        window.requestActivate();
        return app.exec();
    }
    if (args.size() >= 3 && args.at(1) == QLatin1String("copy")) {
        auto *data = new QMimeData;
        const QByteArray text = args.at(2).toUtf8();
        data->setData(QStringLiteral("text/plain"), text);
        for (qsizetype i = 3; i < args.size(); ++i)
            data->setData(args.at(i), text);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        say("ready");
        return app.exec();
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("copy-as")) {
        QRasterWindow window;
        window.setFlag(Qt::WindowDoesNotAcceptFocus);
        window.resize(120, 60);
        window.create();
        setWMClass(window, args.at(2).toLatin1(), args.at(3).toLatin1());
        window.show();
        auto *data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), args.at(4).toUtf8());
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        say("ready");
        return app.exec();
    }
    say("usage: window <instance> <class> | copy <text> [type...] | copy-as <instance> <class> <text>");
    return 2;
}
