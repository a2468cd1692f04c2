#pragma once

#include <QString>
#include <QStringList>

// Texts that come from the server (error messages, rejection reasons) end up in error
// descriptions and log lines. A server that echoes a password or token it was sent would
// put that secret there; this takes it out again.
namespace ferrow::SecretText {

// `text` with every occurrence of each non-empty secret replaced by "[hidden]".
QString withoutSecrets(QString text, const QStringList &secrets);

} // namespace ferrow::SecretText
