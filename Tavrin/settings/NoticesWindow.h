#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace ferrow {

// The licence notices of the open-source parts, shown read-only in a window of their own.
// They are built into the application, so there is no file to hand to another program.
class NoticesWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kResource = ":/ferrow/ThirdPartyNotices";

    // Shows the notices read from `resource`, raising the window when it is already open;
    // nothing (and no window) when there is no such resource.
    static NoticesWindow *open(const QString &resource = QString::fromLatin1(kResource));

    QString text() const;

private:
    NoticesWindow(const QString &resource, const QString &text);

    QString m_resource;
    QPlainTextEdit *m_text;
};

} // namespace ferrow
