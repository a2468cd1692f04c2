/*
 * Inline builders of JSON HttpResponses, all written compactly through jsonReply, in the two error
 * shapes that the auth and rest endpoints answer with.
 */
#pragma once

#include "HttpMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ferrow::service {

inline HttpResponse jsonReply(int status, const QJsonObject &body)
{
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// GoTrue-style errors carry "msg" (or "error"/"error_description" for token grants).
inline HttpResponse authError(int status, const QString &message)
{
    // The numeric status is repeated in the body as code.
    return jsonReply(status, {{"code", status}, {"msg", message}});
}

inline HttpResponse grantError(const QString &error, const QString &description)
{
    return jsonReply(400, {{"error", error}, {"error_description", description}});
}

// PostgREST-style errors carry "message".
inline HttpResponse restError(int status, const QString &code, const QString &message, const QString &details = {})
{
    // details becomes JSON null when empty and hint is always null, so all four keys are always
    // present.
    return jsonReply(status, {{"code", code},
                              {"details", details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details)},
                              {"hint", QJsonValue::Null},
                              {"message", message}});
}

} // namespace ferrow::service
