#include "sync/OpenSsl.h"

#include <openssl/err.h>

namespace ferrow::openssl {

namespace {
using Cipher = std::unique_ptr<EVP_CIPHER, Deleter<EVP_CIPHER, EVP_CIPHER_free>>;
using Mac = std::unique_ptr<EVP_MAC, Deleter<EVP_MAC, EVP_MAC_free>>;
} // namespace

const EVP_CIPHER *aes256Gcm()
{
    // Statics are built once even under concurrent first use; fetched objects are
    // immutable and may be shared between threads.
    static const Cipher cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    return cipher.get();
}

EVP_MAC *hmac()
{
    static const Mac mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    return mac.get();
}

QString takeError(const char *step)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QString::fromLatin1(step) + QStringLiteral(" failed");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace ferrow::openssl
