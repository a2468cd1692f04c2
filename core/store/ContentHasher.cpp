#include "ContentHasher.h"

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace ferrow::ContentHasher {

QString hash(QByteArrayView bytes)
{
    // OpenSSL's SHA-256 is several times faster than QCryptographicHash's portable one: a
    // capture of a megabyte text hashed for 8 ms.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString hash(QStringView text)
{
    return hash(QByteArrayView(text.toUtf8()));
}

} // namespace ferrow::ContentHasher
