/*
 * Makes opaque random tokens, hashes them for storage, and seals bytes so that only a token's
 * holder can open them, all with libsodium. digest() is plain BLAKE2b of the token's UTF-8, while
 * seal() and open() use a secretbox key from sealingKey(), a keyed BLAKE2b of the same token. A
 * sealed value is laid out as the nonce followed by what crypto_secretbox_easy writes, and open()
 * reads that same layout back.
 */
#include "Tokens.h"

#include <sodium.h>

namespace ferrow::service::tokens {

QString random()
{
    // 32 bytes give 43 base64url characters once the padding is left off (256 bits at 6 per
    // character).
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray digest(const QString &token)
{
    const QByteArray utf8 = token.toUtf8();
    // crypto_generichash_BYTES is 32, so toHex() returns 64 characters.
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(utf8.constData()), size_t(utf8.size()), nullptr, 0);
    return out.toHex();
}

namespace {

// A key of its own for each token, told apart from digest() by the BLAKE2b key.
QByteArray sealingKey(const QString &token)
{
    static const QByteArray context = "ferrow.service.sealed-for-token";
    const QByteArray utf8 = token.toUtf8();
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()),
                       reinterpret_cast<const unsigned char *>(utf8.constData()), size_t(utf8.size()),
                       reinterpret_cast<const unsigned char *>(context.constData()), size_t(context.size()));
    return key;
}

} // namespace

QByteArray seal(const QByteArray &plain, const QString &token)
{
    const QByteArray key = sealingKey(token);
    // The layout is nonce (24 bytes), MAC (16), then ciphertext, so a 10-byte plain seals to 50
    // bytes.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A fresh nonce on each call makes two seals of the same bytes differ; it is kept in clear at
    // the front for open().
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return sealed;
}

std::optional<QByteArray> open(const QByteArray &sealed, const QString &token)
{
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Anything shorter cannot hold a nonce and a MAC, and this check keeps the length computed for
    // plain from going negative.
    if (sealed.size() < overhead)
        return std::nullopt;
    const QByteArray key = sealingKey(token);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
    // The length given counts the MAC with the ciphertext; a nonzero result from a wrong token or
    // altered bytes leaves nothing returned.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return std::nullopt;
    return plain;
}

} // namespace ferrow::service::tokens
