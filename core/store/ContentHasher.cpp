#include "ContentHasher.h"

#include <QCryptographicHash>

namespace ferrow::ContentHasher {

QString hash(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString hash(QStringView text)
{
    return hash(QByteArrayView(text.toUtf8()));
}

} // namespace ferrow::ContentHasher
