#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrow {

// One crash report in the shape Sentry-compatible servers accept. Absent optionals are left
// out of the JSON. Plain values: build, change and send them on any thread.
struct CrashFrame {
    QString function;           // demangled symbol, empty when the module exports none
    QString package;            // the module's file name only, never its folder
    QString instructionAddress; // "0x…"
    std::optional<QString> fileName;
    std::optional<QJsonObject> vars;
    std::optional<QString> contextLine;
    std::optional<QStringList> preContext;
    std::optional<QStringList> postContext;
};

struct CrashStackTrace {
    QList<CrashFrame> frames; // outermost caller first, crashing frame last
};

struct CrashException {
    QString type;
    QString value;
    QJsonObject mechanism;
    std::optional<CrashStackTrace> stackTrace;
};

struct CrashThread {
    QString id;
    QString name;
    bool crashed = false;
    std::optional<CrashStackTrace> stackTrace;
};

struct CrashMessage {
    QString formatted;
    QString templateText;
    QStringList params;
};

struct CrashBreadcrumb {
    QString category;
    QString message;
};

// A loaded module that holds a frame: what a server needs to find its symbols and turn an
// absolute address into one inside the module (address - image address).
struct CrashImage {
    QString codeFile;   // the module's file name only, never its folder
    quint64 address = 0; // where its first segment was loaded
    quint64 size = 0;
    QByteArray buildId; // the GNU build id, empty when the module has none

    // The build id as a server's debug id: its first 16 bytes as a little-endian GUID.
    QString debugId() const;
};

struct CrashEvent {
    QString eventId;   // 32 lower-case hex digits
    qint64 timestamp = 0; // seconds since the epoch
    QString level = QStringLiteral("fatal");
    QString release;

    std::optional<QJsonObject> user;
    std::optional<QString> serverName;
    std::optional<QList<CrashBreadcrumb>> breadcrumbs;
    std::optional<QJsonObject> request;
    std::optional<QJsonObject> extra;
    std::optional<CrashMessage> message;
    std::optional<QList<CrashException>> exceptions;
    std::optional<QList<CrashThread>> threads;
    QList<CrashImage> images;

    QJsonObject toJson() const;
};

} // namespace ferrow
