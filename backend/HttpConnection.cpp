/*
 * Turns a client socket into a series of HTTP/1.1 requests, handled one at a time. While nothing
 * has been buffered, onReadyRead first peeks for a websocket upgrade, so the socket can still be
 * handed off unread through releaseSocket. Otherwise bytes collect in m_buffer, and processBuffer
 * cuts off one head plus its Content-Length body and emits requestReceived. m_awaitingAnswer holds
 * any further request in the buffer until respond writes an answer, and respond then runs
 * processBuffer again for a request that is already waiting. Framing errors get a raw 4xx answer
 * and the connection is closed.
 */
#include "HttpConnection.h"

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace ferrow::service {

namespace {
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr QByteArrayView kHeadEnd = "\r\n\r\n";

// Qt's HTTP client writes a large body in chunks with Nagle on, so each chunk waits for the
// ACK of the one before; a delayed ACK then stalls the upload by ~40 ms per round. Linux drops
// back to delayed ACKs on its own, so the request is renewed after every read.
void acknowledgePromptly(QTcpSocket *socket)
{
#ifdef Q_OS_LINUX
    const int one = 1;
    const qintptr descriptor = socket->socketDescriptor();
    // A negative descriptor means the socket has no open descriptor, so the call is skipped.
    if (descriptor >= 0)
        ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
    Q_UNUSED(socket);
#endif
}
} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, qint64 maxBodyBytes, QObject *parent)
    : QObject(parent), m_socket(socket), m_maxBodyBytes(maxBodyBytes)
{
    // Parenting the socket to this object ties their lifetimes together; releaseSocket undoes this
    // before it gives the socket away.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void HttpConnection::onReadyRead()
{
    if (!m_socket)
        return;
    acknowledgePromptly(m_socket);
    // The upgrade check runs only while no byte has been consumed and no answer is pending,
    // because after readAll the handshake bytes could no longer be passed on. A true result also
    // covers an incomplete head, which stays unread until more bytes arrive.
    if (m_buffer.isEmpty() && !m_awaitingAnswer && peekForUpgrade())
        return;
    m_buffer += m_socket->readAll();
    processBuffer();
}

// Looks at the first request without consuming it; true when it is a websocket upgrade
// (or when the head is still incomplete and must stay unread in the socket).
bool HttpConnection::peekForUpgrade()
{
    const QByteArray peeked = m_socket->peek(kMaxHeadBytes);
    const qsizetype end = peeked.indexOf(kHeadEnd);
    // The head is not complete yet. Below 64 KiB the bytes are left unread to wait for more; at
    // the limit peeking gives up and processBuffer reads the bytes and rejects them.
    if (end < 0)
        return peeked.size() < kMaxHeadBytes;
    HttpRequest head;
    if (!parseHead(peeked.left(end), head))
        return false;
    if (head.header("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return false;
    Q_EMIT upgradeRequested(head);
    return true;
}

void HttpConnection::processBuffer()
{
    if (m_awaitingAnswer || !m_socket)
        return;
    const qsizetype end = m_buffer.indexOf(kHeadEnd);
    // No full head has arrived, so wait for more bytes, unless the buffer is past kMaxHeadBytes,
    // in which case the answer is 431 and the connection closes.
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadBytes)
            writeRawAndClose(HttpResponse::json(431, R"({"message":"Request head too large"})").serialize());
        return;
    }
    HttpRequest request;
    if (!parseHead(m_buffer.left(end), request)) {
        writeRawAndClose(HttpResponse::json(400, R"({"message":"Malformed request"})").serialize());
        return;
    }
    bool lengthOk = true;
    const QByteArray lengthText = request.header("content-length");
    // A missing Content-Length means an empty body. Surrounding whitespace is tolerated, but text
    // such as "12a" or "-1" is refused below.
    const qint64 length = lengthText.isEmpty() ? 0 : lengthText.trimmed().toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || !request.header("transfer-encoding").isEmpty()) {
        writeRawAndClose(HttpResponse::json(400, R"({"message":"Unsupported body framing"})").serialize());
        return;
    }
    if (length > m_maxBodyBytes) {
        writeRawAndClose(HttpResponse::json(413, R"({"message":"Payload too large"})").serialize());
        return;
    }
    const qsizetype bodyStart = end + kHeadEnd.size();
    // The body has not fully arrived. Nothing has been removed from the buffer yet, so the head is
    // parsed again on the next read.
    if (m_buffer.size() - bodyStart < length)
        return;
    request.body = m_buffer.mid(bodyStart, length);
    // Only this request's bytes are removed, so a pipelined request that follows stays buffered
    // until after the answer.
    m_buffer.remove(0, bodyStart + length);
    m_awaitingAnswer = true;
    m_closeAfterAnswer = request.wantsClose();
    Q_EMIT requestReceived(request);
}

bool HttpConnection::parseHead(const QByteArray &head, HttpRequest &request) const
{
    const QList<QByteArray> lines = head.split('\n');
    // The request line must be exactly a method, a target and an HTTP/1.x version, and a target
    // that does not start with "/" is refused. Example: "GET /rest/v1/items?select=* HTTP/1.1"
    // gives path "/rest/v1/items" and rawQuery "select=*".
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !requestLine[1].startsWith('/'))
        return false;
    request.method = requestLine[0];
    const QByteArray &target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A header line with no name before its colon makes the whole head malformed.
        if (colon <= 0)
            return false;
        request.headers.emplaceBack(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return true;
}

void HttpConnection::respond(const HttpResponse &response)
{
    if (!m_socket)
        return;
    HttpResponse answer = response;
    if (m_closeAfterAnswer)
        answer.headers.emplaceBack("Connection", "close");
    m_socket->write(answer.serialize());
    m_awaitingAnswer = false;
    if (m_closeAfterAnswer) {
        m_socket->disconnectFromHost();
        return;
    }
    // On a kept-alive connection, a request that arrived during the wait is processed at once
    // rather than waiting for the next readyRead.
    processBuffer();
}

void HttpConnection::closeWithoutAnswer()
{
    if (m_socket)
        m_socket->abort();
    deleteLater();
}

void HttpConnection::writeRawAndClose(const QByteArray &bytes)
{
    if (!m_socket)
        return;
    // Setting the flag stops processBuffer from taking any more requests once the raw bytes are
    // queued.
    m_awaitingAnswer = true;
    m_socket->write(bytes);
    m_socket->disconnectFromHost();
}

QTcpSocket *HttpConnection::releaseSocket()
{
    QTcpSocket *socket = m_socket;
    if (socket) {
        // Only this object's connections are cut, and the socket is unparented so that deleteLater
        // on this object does not destroy it; the caller owns it afterwards.
        socket->disconnect(this);
        socket->setParent(nullptr);
    }
    m_socket = nullptr;
    deleteLater();
    return socket;
}

} // namespace ferrow::service
