#include "backend/RealtimeFrameReader.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ferrow;
using namespace ferrow::RealtimeProtocol;

namespace {

QString changeOf(int size)
{
    return QStringLiteral(R"({"event":"postgres_changes","payload":{"data":{"record":{"ciphertext":"\\x)")
        + QString(size, u'a') + QStringLiteral(R"("}}},"ref":null,"topic":"realtime:ferrow-items"})");
}

const QString errorText = QStringLiteral(R"({"event":"phx_error","payload":{},"ref":null,"topic":"realtime:ferrow-items"})");

// Records each result with its tag, and the threads the classifier ran on.
struct Recorder {
    QList<quint64> tags;
    QList<Inbound> results;
    QMutex mutex;
    QList<QThread *> classifierThreads;

    RealtimeFrameReader::Delivery delivery()
    {
        return [this](quint64 tag, const Inbound &inbound) {
            tags.append(tag);
            results.append(inbound);
        };
    }
    RealtimeFrameReader::Classifier classifier(QSemaphore *gate = nullptr)
    {
        return [this, gate](QStringView text, QStringView topic, const std::optional<QString> &joinRef) {
            {
                QMutexLocker lock(&mutex);
                classifierThreads.append(QThread::currentThread());
            }
            if (gate)
                gate->acquire();
            return classify(text, topic, joinRef);
        };
    }
};

} // namespace

// A large change first, small frames behind it, then a data frame with an invalid byte and
// a step: results come back on the owner's thread in reading order, the step last, and no
// frame is ever parsed on the owner's thread.
TEST(RealtimeFrameReader, ParsesOffTheOwnersThreadAndDeliversInReadingOrder)
{
    Recorder recorder;
    RealtimeFrameReader reader(itemsTopic.toString(), recorder.delivery(), recorder.classifier());
    QList<quint64> stepSawTags;
    bool stepRan = false;

    reader.read(1, changeOf(400'000), std::nullopt);
    for (quint64 tag = 2; tag <= 20; ++tag)
        reader.read(tag, tag % 2 ? errorText : changeOf(10), std::nullopt);
    reader.read(21, QByteArray("\xff") + changeOf(10).toUtf8(), std::nullopt);
    reader.read(22, changeOf(10).toUtf8(), std::nullopt);
    reader.afterPending([&] {
        stepRan = true;
        stepSawTags = recorder.tags;
    });
    EXPECT_FALSE(stepRan) << "a step waits for the frames read before it";
    EXPECT_TRUE(reader.hasPending());

    ASSERT_TRUE(QTest::qWaitFor([&] { return stepRan; }, 10000));
    QList<quint64> expectedTags;
    for (quint64 tag = 1; tag <= 22; ++tag)
        expectedTags.append(tag);
    EXPECT_EQ(recorder.tags, expectedTags);
    EXPECT_EQ(stepSawTags, expectedTags);
    ASSERT_EQ(recorder.results.size(), 22);
    EXPECT_EQ(recorder.results[0], Inbound::of(Inbound::Kind::Change));
    EXPECT_EQ(recorder.results[2], Inbound::failed(QStringLiteral("phx_error")));
    EXPECT_EQ(recorder.results[20], Inbound::of(Inbound::Kind::Ignored)) << "an invalid byte makes the text unreadable";
    EXPECT_EQ(recorder.results[21], Inbound::of(Inbound::Kind::Change));
    EXPECT_FALSE(reader.hasPending());
    for (QThread *thread : recorder.classifierThreads)
        EXPECT_NE(thread, QCoreApplication::instance()->thread());

    // Nothing waiting: a step runs at once.
    bool immediate = false;
    reader.afterPending([&] { immediate = true; });
    EXPECT_TRUE(immediate);
}

// Frames still being read when the reader goes are dropped: no delivery reaches a gone owner.
TEST(RealtimeFrameReader, DestroyedWithFramesInFlightDeliversNothing)
{
    Recorder recorder;
    QSemaphore gate;
    auto reader = std::make_unique<RealtimeFrameReader>(itemsTopic.toString(), recorder.delivery(),
                                                        recorder.classifier(&gate));
    bool stepRan = false;
    for (quint64 tag = 1; tag <= 3; ++tag)
        reader->read(tag, changeOf(10), std::nullopt);
    reader->afterPending([&] { stepRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QMutexLocker lock(&recorder.mutex);
        return !recorder.classifierThreads.isEmpty();
    }));
    gate.release(3);
    reader.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.tags.isEmpty());
    EXPECT_FALSE(stepRan);
}
