#pragma once

#include "store/ContentType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QMimeData;

namespace ferrow {

class Pasteboard;

// What one capture stores: built by PasteboardReader, consumed by the capture loop.
struct CapturedPayload {
    ContentType contentType = ContentType::Text;
    std::optional<QString> text;              // absent for images
    std::optional<QByteArray> blobData;       // the RTF as read, or the PNG
    std::optional<QString> blobFileExtension; // "rtf" or "png", exactly when blobData is set
    std::optional<QStringList> filePaths;     // file lists only
    qint64 byteSize = 0;
    QString contentHash;
};

// Turns the clipboard's content into one payload: a file list, else rich text, else plain
// text, else an image re-encoded as PNG. It reads the type list once and then only the
// representations it decides on, since every read is a transfer from another program.
namespace PasteboardReader {

inline constexpr qint64 kMaxImageBytes = 16'777'216;
// Text and rich text above this many bytes are skipped with a log line: decoding,
// hashing and indexing them would take seconds and hundreds of megabytes.
inline constexpr qint64 kMaxTextBytes = 16'777'216;

// Nothing when the content is unreadable, blank text, text larger than kMaxTextBytes, or
// an image that does not decode or whose PNG is larger than kMaxImageBytes. Never throws.
std::optional<CapturedPayload> read(const Pasteboard &pasteboard);

// read() in two steps, so that a large capture's costly part can run off the main
// thread. readContent() reads the clipboard and decides what it holds (main thread: every
// read is a transfer from another program); payload() decodes text, parses RTF, drops
// blank text, hashes and re-encodes images, and is safe on any thread.
struct Content {
    enum class Kind { Nothing, FileList, PlainText, RichText, Image };
    Kind kind = Kind::Nothing;
    QByteArray bytes;                      // the text, RTF or image as read
    std::optional<CapturedPayload> files;  // a file list, complete at once
};
Content readContent(const Pasteboard &pasteboard);
std::optional<CapturedPayload> payload(Content content);
// Decodes the image, re-encodes it as PNG and checks its size. Safe on any thread.
std::optional<CapturedPayload> imagePayload(const QByteArray &bytes);

// The payload as clipboard content again (the forms it was captured in), to be served
// once the program that copied it is gone.
std::unique_ptr<QMimeData> clipboardContent(const CapturedPayload &payload);

} // namespace PasteboardReader

} // namespace ferrow
