#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace ferrow::RealtimeProtocol {

// The two top-level members a received message is routed by. A change message carries
// the whole changed row and they arrive in bursts, so the envelope is read without
// building the document: nested values are checked and skipped, never decoded.
struct Envelope {
    std::optional<QString> event; // absent when missing or not a string
    std::optional<QString> topic;
};

// Absent unless the whole text is one well-formed JSON object. Accepts what
// QJsonDocument::fromJson accepts of the text's UTF-8 form (its leniencies included:
// unknown escapes, raw control characters, "1." and ".5"), so a message reads the
// same here as in the document; of repeated keys the last one counts, as there.
std::optional<Envelope> readEnvelope(QStringView text);

} // namespace ferrow::RealtimeProtocol
