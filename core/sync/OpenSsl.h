#pragma once

// Owners and error text for the libcrypto objects that sealing and hashing use.
// Only .cpp files include this: libcrypto's headers stay out of the public headers.

#include <QString>

#include <openssl/evp.h>

#include <memory>

namespace ferrow::openssl {

template<typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *p) const noexcept { Free(p); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX, EVP_MAC_CTX_free>>;

// AES-256-GCM and HMAC, fetched once per process: an implicit fetch on every call
// costs a provider lookup, which shows on small texts. Null if libcrypto lacks them;
// the first call that uses the null algorithm then fails with libcrypto's reason.
const EVP_CIPHER *aes256Gcm();
EVP_MAC *hmac();

// The reason libcrypto queued for the failed step, else "<step> failed". Empties
// the thread's error queue so a stale entry never explains a later failure.
QString takeError(const char *step);

} // namespace ferrow::openssl
