// A program in front for the panel's X11 test: one window with a text field that takes
// the keyboard, prints "ready" once it has it, then "text <content>" after every change.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Text Field"));
    field.resize(400, 40);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString &text) { say("text " + text.toUtf8()); });
    field.show();
    field.activateWindow();
    field.setFocus();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (field.hasFocus()) {
            say("ready");
            poll.stop();
        } else {
            field.activateWindow();
        }
    });
    poll.start(50);
    return app.exec();
}
