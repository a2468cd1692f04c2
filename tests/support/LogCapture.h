#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

#include <cstring>

namespace ferrow::test {

// Collects the messages of one logging category while it lives, so a test can hold the
// exact wording that operators search the journal for. Every level of the category is
// switched on meanwhile, whatever logging rules the environment sets. Main thread; one
// at a time.
class LogCapture {
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        m_previousFilter = QLoggingCategory::installFilter(&LogCapture::filter);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
        QLoggingCategory::installFilter(m_previousFilter);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    // The messages logged at one level.
    QStringList lines(QtMsgType type) const
    {
        QStringList atLevel;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_types.at(i) == type)
                atLevel << m_lines.at(i);
        }
        return atLevel;
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }

    static void filter(QLoggingCategory *category)
    {
        LogCapture *self = current();
        if (self && self->m_previousFilter)
            self->m_previousFilter(category);
        if (self && std::strcmp(category->categoryName(), self->m_category) == 0) {
            for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
                category->setEnabled(type, true);
        }
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = current();
        if (self && context.category && std::strcmp(context.category, self->m_category) == 0) {
            self->m_lines << message;
            self->m_types << type;
        }
        else if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    QStringList m_lines;
    QList<QtMsgType> m_types; // of each line
};

} // namespace ferrow::test
