#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace ferrow::service {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP/1.1 request as it arrived: the path and query stay undecoded so callers can
// see exactly what the client sent (a literal "+" versus "%2B"). Header names are lower-case.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray rawQuery;
    HeaderList headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
    // Query items split at "&" and ";" and decoded the way a form decoder does ("+" is a
    // space, then %XX), as the hosted REST layer reads them.
    QList<std::pair<QString, QString>> queryItems() const;
    QString queryValue(QStringView key) const;
    bool wantsClose() const;
};

struct HttpResponse {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    static HttpResponse json(int status, const QByteArray &body);
    static HttpResponse empty(int status);
    QByteArray serialize() const;
};

QString decodeFormComponent(QByteArrayView text);

} // namespace ferrow::service
