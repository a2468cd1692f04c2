/*
 * Replaces each non-empty secret in a text with the fixed marker, one secret after another.
 */
#include "SecretText.h"

namespace ferrow::SecretText {

QString withoutSecrets(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("[hidden]"));
    }
    return text;
}

} // namespace ferrow::SecretText
