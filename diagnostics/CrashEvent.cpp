/*
 * Serialises a crash report into the JSON object a report server reads. toJson() writes the fields
 * every report has, then adds each optional section only when it is set, handing frames, stack
 * traces, exceptions, threads and images to small builders. Breadcrumbs, exceptions and threads
 * are wrapped by values() as {"values": [...]}, and loaded modules go under debug_meta.images.
 * Empty strings and absent optionals are left out rather than written as empty or null.
 */
#include "CrashEvent.h"

#include <QJsonArray>

#include <algorithm>

namespace ferrow {

namespace {

// Each frame field is written only when present, so a frame with nothing known serialises as {}.
QJsonObject frameJson(const CrashFrame &frame)
{
    QJsonObject json;
    if (!frame.function.isEmpty())
        json.insert(QStringLiteral("function"), frame.function);
    if (!frame.package.isEmpty())
        json.insert(QStringLiteral("package"), frame.package);
    if (!frame.instructionAddress.isEmpty())
        json.insert(QStringLiteral("instruction_addr"), frame.instructionAddress);
    if (frame.fileName)
        json.insert(QStringLiteral("filename"), *frame.fileName);
    if (frame.vars)
        json.insert(QStringLiteral("vars"), *frame.vars);
    if (frame.contextLine)
        json.insert(QStringLiteral("context_line"), *frame.contextLine);
    if (frame.preContext)
        json.insert(QStringLiteral("pre_context"), QJsonArray::fromStringList(*frame.preContext));
    if (frame.postContext)
        json.insert(QStringLiteral("post_context"), QJsonArray::fromStringList(*frame.postContext));
    return json;
}

QJsonObject stackTraceJson(const CrashStackTrace &trace)
{
    QJsonArray frames;
    for (const CrashFrame &frame : trace.frames)
        frames.append(frameJson(frame));
    return {{QStringLiteral("frames"), frames}};
}

QJsonObject exceptionJson(const CrashException &exception)
{
    // type and value are always written, even when empty; mechanism only when it has keys.
    QJsonObject json{{QStringLiteral("type"), exception.type}, {QStringLiteral("value"), exception.value}};
    if (!exception.mechanism.isEmpty())
        json.insert(QStringLiteral("mechanism"), exception.mechanism);
    if (exception.stackTrace)
        json.insert(QStringLiteral("stacktrace"), stackTraceJson(*exception.stackTrace));
    return json;
}

QJsonObject threadJson(const CrashThread &thread)
{
    QJsonObject json{{QStringLiteral("id"), thread.id}, {QStringLiteral("crashed"), thread.crashed}};
    if (!thread.name.isEmpty())
        json.insert(QStringLiteral("name"), thread.name);
    if (thread.stackTrace)
        json.insert(QStringLiteral("stacktrace"), stackTraceJson(*thread.stackTrace));
    return json;
}

// Lower-case hex with no padding: 4096 gives "0x1000".
QString hexAddress(quint64 value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

QJsonObject imageJson(const CrashImage &image)
{
    // Every image is typed elf; the size is cast to qint64, the integer type QJsonValue accepts.
    QJsonObject json{
        {QStringLiteral("type"), QStringLiteral("elf")},
        {QStringLiteral("code_file"), image.codeFile},
        {QStringLiteral("image_addr"), hexAddress(image.address)},
        {QStringLiteral("image_size"), qint64(image.size)},
    };
    // Both ids derive from the build id, so a module without one gets neither key.
    if (!image.buildId.isEmpty()) {
        json.insert(QStringLiteral("code_id"), QString::fromLatin1(image.buildId.toHex()));
        json.insert(QStringLiteral("debug_id"), image.debugId());
    }
    return json;
}

// Wraps any list as {"values": [...]}, converting each element with the given function.
template<typename T, typename F>
QJsonObject values(const QList<T> &items, F toJson)
{
    QJsonArray array;
    for (const T &item : items)
        array.append(toJson(item));
    return {{QStringLiteral("values"), array}};
}

} // namespace

QString CrashImage::debugId() const
{
    // An empty build id yields an empty string rather than an all-zero id.
    if (buildId.isEmpty())
        return {};
    // Longer ids are cut to 16 bytes and shorter ones padded with zero bytes, so an 8-byte id
    // leaves the last 16 hex digits zero.
    QByteArray id = buildId.left(16);
    id.append(16 - id.size(), '\0');
    // The first three GUID fields are stored little-endian.
    std::reverse(id.begin(), id.begin() + 4);
    std::reverse(id.begin() + 4, id.begin() + 6);
    std::reverse(id.begin() + 6, id.begin() + 8);
    // Example: bytes 00 01 … 0f become "03020100-0504-0706-0809-0a0b0c0d0e0f".
    const QByteArray hex = id.toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20));
}

QJsonObject CrashEvent::toJson() const
{
    // event_id, timestamp, platform and level are always written; platform is fixed to native.
    QJsonObject json{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), level},
    };
    if (!release.isEmpty())
        json.insert(QStringLiteral("release"), release);
    if (user)
        json.insert(QStringLiteral("user"), *user);
    if (serverName)
        json.insert(QStringLiteral("server_name"), *serverName);
    if (breadcrumbs) {
        // Only the category and message of each breadcrumb are carried.
        json.insert(QStringLiteral("breadcrumbs"), values(*breadcrumbs, [](const CrashBreadcrumb &crumb) {
                        return QJsonObject{{QStringLiteral("category"), crumb.category},
                                           {QStringLiteral("message"), crumb.message}};
                    }));
    }
    if (request)
        json.insert(QStringLiteral("request"), *request);
    if (extra)
        json.insert(QStringLiteral("extra"), *extra);
    if (message) {
        // formatted is always written once a message is set; the template and its params only when
        // non-empty.
        QJsonObject m{{QStringLiteral("formatted"), message->formatted}};
        if (!message->templateText.isEmpty())
            m.insert(QStringLiteral("message"), message->templateText);
        if (!message->params.isEmpty())
            m.insert(QStringLiteral("params"), QJsonArray::fromStringList(message->params));
        json.insert(QStringLiteral("message"), m);
    }
    if (exceptions)
        json.insert(QStringLiteral("exception"), values(*exceptions, exceptionJson));
    if (threads)
        json.insert(QStringLiteral("threads"), values(*threads, threadJson));
    // Images are written as debug_meta.images, not wrapped in values, and only when there is at
    // least one.
    if (!images.isEmpty()) {
        QJsonArray list;
        for (const CrashImage &image : images)
            list.append(imageJson(image));
        json.insert(QStringLiteral("debug_meta"), QJsonObject{{QStringLiteral("images"), list}});
    }
    return json;
}

} // namespace ferrow
