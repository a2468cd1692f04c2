#pragma once

#include "RealtimeProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <deque>
#include <functional>
#include <optional>
#include <variant>

namespace ferrow {

// Classifies received realtime frames on a thread of its own and hands each result back
// on the owner's thread, in the order the frames were read. Every pushed row comes back to
// each subscribed device as a change frame carrying the whole sealed row (about 80 KB for a
// 40 KB clip), in bursts: parsing them is worker work, and the owner's thread only posts
// the frame and takes the answer.
//
// State: everything below belongs to the owner's thread except what the worker closure
// copies (the classifier, the topic, the frame and the join reference), which is
// immutable once posted. The worker thread only runs those closures and posts results
// back; it is joined before this object goes, so no result outlives it.
class RealtimeFrameReader : public QObject {
    Q_OBJECT
public:
    using Classifier = std::function<RealtimeProtocol::Inbound(QStringView text, QStringView topic,
                                                               const std::optional<QString> &joinRef)>;
    // The tag is the caller's own (the channel passes its socket generation).
    using Delivery = std::function<void(quint64 tag, const RealtimeProtocol::Inbound &inbound)>;

    RealtimeFrameReader(QString topic, Delivery deliver, Classifier classify = &RealtimeProtocol::classify,
                        QObject *parent = nullptr);
    ~RealtimeFrameReader() override;

    // A text frame, classified against `joinRef` as it was when the frame arrived.
    void read(quint64 tag, const QString &text, const std::optional<QString> &joinRef);
    // A data frame: decoded as UTF-8 on the worker, invalid sequences becoming U+FFFD.
    void read(quint64 tag, const QByteArray &data, const std::optional<QString> &joinRef);

    // Runs `step` once every frame read before it has been delivered; at once when none is
    // waiting. Socket events go through here so they keep their place behind the frames.
    void afterPending(std::function<void()> step);

    bool hasPending() const { return !m_queue.empty(); }

private:
    using Frame = std::variant<QString, QByteArray>;
    struct Entry {
        quint64 tag = 0;
        std::function<void()> step; // set: a step waiting its turn; empty: a frame
    };

    void post(quint64 tag, Frame frame, const std::optional<QString> &joinRef);
    void onClassified(const RealtimeProtocol::Inbound &inbound);
    void runDueSteps();

    QString m_topic;
    Delivery m_deliver;
    Classifier m_classify;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread, deleted when it finishes
    std::deque<Entry> m_queue;   // in arrival order; a frame at the front awaits its result
};

} // namespace ferrow
