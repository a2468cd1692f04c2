#include "RealtimeFrameReader.h"

namespace ferrow {

RealtimeFrameReader::RealtimeFrameReader(QString topic, Delivery deliver, Classifier classify, QObject *parent)
    : QObject(parent)
    , m_topic(std::move(topic))
    , m_deliver(std::move(deliver))
    , m_classify(std::move(classify))
    , m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("realtime frames"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
}

RealtimeFrameReader::~RealtimeFrameReader()
{
    // Frames still queued are dropped unread; results already posted die with this object.
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_worker;
    }
}

void RealtimeFrameReader::read(quint64 tag, const QString &text, const std::optional<QString> &joinRef)
{
    post(tag, text, joinRef);
}

void RealtimeFrameReader::read(quint64 tag, const QByteArray &data, const std::optional<QString> &joinRef)
{
    post(tag, data, joinRef);
}

void RealtimeFrameReader::afterPending(std::function<void()> step)
{
    if (m_queue.empty()) {
        step();
        return;
    }
    m_queue.push_back({0, std::move(step)});
}

void RealtimeFrameReader::post(quint64 tag, Frame frame, const std::optional<QString> &joinRef)
{
    if (!m_thread.isRunning())
        m_thread.start();
    m_queue.push_back({tag, {}});
    // Qt delivers the events one thread posts to an object in the order they were posted,
    // both ways, so results come back in the order the frames went out.
    QMetaObject::invokeMethod(
        m_worker,
        [this, classify = m_classify, topic = m_topic, frame = std::move(frame), joinRef] {
            RealtimeProtocol::Inbound inbound;
            try {
                const QString text = std::holds_alternative<QString>(frame)
                    ? std::get<QString>(frame)
                    : QString::fromUtf8(std::get<QByteArray>(frame));
                inbound = classify(text, topic, joinRef);
            } catch (const std::exception &) {
                // A lost answer would hold every later frame back: unreadable counts as ignored.
            }
            QMetaObject::invokeMethod(this, [this, inbound] { onClassified(inbound); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void RealtimeFrameReader::onClassified(const RealtimeProtocol::Inbound &inbound)
{
    Q_ASSERT(!m_queue.empty() && !m_queue.front().step);
    const quint64 tag = m_queue.front().tag;
    m_queue.pop_front();
    m_deliver(tag, inbound);
    runDueSteps();
}

void RealtimeFrameReader::runDueSteps()
{
    while (!m_queue.empty() && m_queue.front().step) {
        const auto step = std::move(m_queue.front().step);
        m_queue.pop_front();
        step();
    }
}

} // namespace ferrow
