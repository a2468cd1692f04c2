/*
 * Builds and reads plain HTTP/1.1 message values. Headers are looked up by case-insensitive name,
 * the raw query is decoded form-style, and responses are serialized with a status line, their
 * headers and a Content-Length added when none is given.
 */
#include "HttpMessage.h"

#include <QUrl>

namespace ferrow::service {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Codes not listed here still get a well-formed status line, using this generic phrase.
    default: return "Status";
    }
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    // The first header with a matching name wins, so later duplicates are ignored; a missing
    // header reads as an empty array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<std::pair<QString, QString>> HttpRequest::queryItems() const
{
    QList<std::pair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    qsizetype start = 0;
    // Using <= lets a final part with no trailing separator be taken. For "a=1&b" the parts are
    // "a=1" and then "b", and empty parts from "&&" or a trailing "&" are skipped.
    while (start <= rawQuery.size()) {
        qsizetype end = start;
        while (end < rawQuery.size() && rawQuery[end] != '&' && rawQuery[end] != ';')
            ++end;
        const QByteArray part = rawQuery.mid(start, end - start);
        start = end + 1;
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        // A key without "=" is still kept, with an empty value.
        if (eq < 0)
            items.append({decodeFormComponent(part), QString()});
        else
            items.append({decodeFormComponent(part.left(eq)), decodeFormComponent(part.mid(eq + 1))});
    }
    return items;
}

QString HttpRequest::queryValue(QStringView key) const
{
    for (const auto &[k, v] : queryItems()) {
        if (k == key)
            return v;
    }
    return {};
}

bool HttpRequest::wantsClose() const
{
    // This matches "close" anywhere in the lower-cased header, so "keep-alive, close" also asks
    // for the connection to close.
    return header("connection").toLower().contains("close");
}

QString decodeFormComponent(QByteArrayView text)
{
    QByteArray spaced = text.toByteArray();
    // Plus becomes a space before percent decoding, so an encoded plus survives: "a+b%2Bc" decodes
    // to "a b+c".
    spaced.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(spaced));
}

HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    return {status, {{"Content-Type", "application/json; charset=utf-8"}}, body};
}

HttpResponse HttpResponse::empty(int status)
{
    return {status, {}, {}};
}

QByteArray HttpResponse::serialize() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    bool hasLength = false;
    for (const auto &[key, value] : headers) {
        hasLength = hasLength || key.compare("content-length", Qt::CaseInsensitive) == 0;
        out += key + ": " + value + "\r\n";
    }
    // A Content-Length already present in headers is kept as given; otherwise the body size is
    // added.
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

} // namespace ferrow::service
