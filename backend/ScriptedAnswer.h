#pragma once

#include "HttpMessage.h"

#include <chrono>
#include <optional>

namespace ferrow::service {

// A canned answer for one method and path, for the client's error paths.
struct ScriptedAnswer {
    enum class Action {
        Respond,             // status, headers and body as given
        CloseBeforeResponse, // the connection is dropped without a byte of answer
        Hang,                // the request is never answered
        Garbage,             // bytes that are not HTTP, then close
        CloseAfterHeaders,   // a head announcing a body that never comes, then close
    };

    Action action = Action::Respond;
    int status = 200;
    HeaderList headers;
    QByteArray body;
    std::chrono::milliseconds delay{0};

    static ScriptedAnswer json(int status, const QByteArray &body)
    {
        return {Action::Respond, status, {{"Content-Type", "application/json; charset=utf-8"}}, body, {}};
    }
    static ScriptedAnswer fault(Action action) { return {action, 0, {}, {}, {}}; }
};

// How the realtime endpoint treats the next sockets; the defaults behave like the hosted service.
struct RealtimeBehaviour {
    bool refuseUpgrade = false;                 // the handshake gets 503
    std::optional<QString> refuseJoinReason;    // phx_reply with status "error" and this reason
    bool confirmSubscription = true;            // false: the "system" frame never comes
    std::chrono::milliseconds confirmDelay{0};
    bool dropAfterJoin = false;                 // the TCP connection is cut right after the join reply
    bool replyToHeartbeats = true;
};

} // namespace ferrow::service
