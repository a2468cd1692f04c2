/*
 * Implements AES-256-GCM sealing and HMAC-SHA256 hashing over libcrypto's EVP interface. seal()
 * draws or checks the nonce, sealUnchecked writes nonce, ciphertext and tag into one preallocated
 * buffer, and open() splits that layout back and verifies the tag before returning plaintext. Both
 * get a fresh context from startCipher and feed data through transform, which slices inputs past
 * int range. Each failing libcrypto step throws a Failure carrying takeError's text; keyCheck is
 * contentHash of a fixed context string.
 */
#include "sync/ItemCrypto.h"

#include "sync/MasterKey.h"
#include "sync/OpenSsl.h"

#include <QStringDecoder>

#include <openssl/core_names.h>
#include <openssl/rand.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ferrow::ItemCrypto {

namespace {

// EVP lengths are int; larger inputs go through in slices of this size.
constexpr qsizetype sliceLength = qsizetype(1) << 30;

const unsigned char *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

unsigned char *bytesOf(QByteArray &array, qsizetype offset)
{
    return reinterpret_cast<unsigned char *>(array.data()) + offset;
}

using CipherUpdate = int (*)(EVP_CIPHER_CTX *, unsigned char *, int *, const unsigned char *, int);

// Runs the cipher over input into output; false when libcrypto refuses a slice.
bool transform(EVP_CIPHER_CTX *ctx, CipherUpdate update, QByteArrayView input, unsigned char *output)
{
    for (qsizetype done = 0; done < input.size();) {
        // Slices are at most 2^30 bytes, so the int cast never overflows: a 3 GiB input runs as
        // three slices of 1 GiB.
        const int slice = int(std::min(sliceLength, input.size() - done));
        int written = 0;
        // GCM is a stream mode, so each update must write exactly as many bytes as it read; any
        // other count would leave output at the wrong offset.
        if (update(ctx, output + done, &written, bytesOf(input) + done, slice) != 1 || written != slice)
            return false;
        done += slice;
    }
    return true;
}

openssl::CipherContext startCipher(bool encrypt, const MasterKey &key, QByteArrayView nonce)
{
    openssl::CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return nullptr;
    size_t ivLength = nonceLength;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_AEAD_IVLEN, &ivLength),
        OSSL_PARAM_construct_end(),
    };
    const auto init = encrypt ? EVP_EncryptInit_ex2 : EVP_DecryptInit_ex2;
    if (init(ctx.get(), openssl::aes256Gcm(), key.bytes().data(), bytesOf(nonce), params) != 1)
        return nullptr;
    return ctx;
}

QByteArray sealUnchecked(QByteArrayView plaintext, const MasterKey &key, QByteArrayView nonce)
{
    const auto fail = [](const char *step) { return Failure::sealFailed(openssl::takeError(step)); };
    // One allocation holds the whole sealed layout, nonce first: a 5-byte plaintext gives 12 + 5 +
    // 16 = 33 bytes.
    QByteArray sealed(nonceLength + plaintext.size() + tagLength, Qt::Uninitialized);
    std::copy(nonce.begin(), nonce.end(), sealed.begin());

    const openssl::CipherContext ctx = startCipher(true, key, nonce);
    if (!ctx)
        throw fail("EVP_EncryptInit_ex2");
    if (!transform(ctx.get(), EVP_EncryptUpdate, plaintext, bytesOf(sealed, nonceLength)))
        throw fail("EVP_EncryptUpdate");
    int finalLength = 0;
    // GCM holds nothing back, so finalisation must report zero bytes; the buffer has no room for
    // any.
    if (EVP_EncryptFinal_ex(ctx.get(), nullptr, &finalLength) != 1 || finalLength != 0)
        throw fail("EVP_EncryptFinal_ex");
    // The tag exists only after finalisation and fills the last 16 bytes, right after the
    // ciphertext.
    unsigned char *tag = bytesOf(sealed, nonceLength + plaintext.size());
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagLength, tag) != 1)
        throw fail("EVP_CTRL_GCM_GET_TAG");
    return sealed;
}

} // namespace

Failure::Failure(Kind kind, QString detail, QString description)
    : ferrow::Failure(std::move(description))
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}

Failure Failure::sealFailed(const QString &detail)
{
    return Failure(Kind::sealFailed, detail, u"Could not encrypt: "_s + detail);
}

Failure Failure::openFailed(const QString &detail)
{
    // The description stays fixed whatever libcrypto said, because a wrong key and altered data
    // fail the same tag check and cannot be told apart.
    return Failure(Kind::openFailed, detail, u"Could not decrypt. Wrong passphrase, or the data was altered."_s);
}

Failure Failure::malformed(const QString &detail)
{
    return Failure(Kind::malformed, detail, u"Malformed encrypted data: "_s + detail);
}

QByteArray seal(QByteArrayView plaintext, const MasterKey &key)
{
    unsigned char nonce[nonceLength];
    if (RAND_bytes(nonce, int(nonceLength)) != 1)
        throw Failure::sealFailed(openssl::takeError("RAND_bytes"));
    return seal(plaintext, key, QByteArrayView(nonce, nonceLength));
}

QByteArray seal(QStringView text, const MasterKey &key)
{
    // The UTF-8 bytes are a temporary that lives to the end of the full expression, which covers
    // the whole seal call.
    return seal(QByteArrayView(text.toUtf8()), key);
}

QByteArray seal(QByteArrayView plaintext, const MasterKey &key, QByteArrayView nonce)
{
    // A longer nonce is valid for GCM, but the sealed layout has room for 12 bytes only.
    if (nonce.size() > nonceLength)
        throw Failure::sealFailed(u"sealed box had no combined representation"_s);
    if (nonce.size() < nonceLength)
        throw Failure::sealFailed(u"nonce must be %1 bytes, got %2"_s.arg(nonceLength).arg(nonce.size()));
    // A Failure from sealUnchecked passes through unchanged; any other standard exception, such as
    // a failed allocation, is rewrapped as sealFailed so callers see one type.
    try {
        return sealUnchecked(plaintext, key, nonce);
    } catch (const Failure &) {
        throw;
    } catch (const std::exception &e) {
        throw Failure::sealFailed(QString::fromLocal8Bit(e.what()));
    }
}

QByteArray open(QByteArrayView sealed, const MasterKey &key)
{
    // 28 bytes is the smallest valid input, the seal of an empty text; anything shorter cannot
    // hold nonce and tag.
    if (sealed.size() < nonceLength + tagLength) {
        throw Failure::malformed(
            u"only %1 bytes, too short to contain a nonce and tag"_s.arg(sealed.size()));
    }
    const QByteArrayView nonce = sealed.first(nonceLength);
    const QByteArrayView ciphertext = sealed.sliced(nonceLength, sealed.size() - nonceLength - tagLength);
    const QByteArrayView tag = sealed.last(tagLength);
    const auto fail = [](const char *step) { return Failure::openFailed(openssl::takeError(step)); };

    // Plaintext is written before the tag is checked; it is returned only once EVP_DecryptFinal_ex
    // accepts the tag, and any throw discards it.
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    const openssl::CipherContext ctx = startCipher(false, key, nonce);
    if (!ctx)
        throw fail("EVP_DecryptInit_ex2");
    if (!transform(ctx.get(), EVP_DecryptUpdate, ciphertext, bytesOf(plaintext, 0)))
        throw fail("EVP_DecryptUpdate");
    // libcrypto takes the expected tag through a non-const pointer but only reads it.
    void *expectedTag = const_cast<char *>(tag.data());
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagLength, expectedTag) != 1)
        throw fail("EVP_CTRL_GCM_SET_TAG");
    // The tag comparison inside libcrypto runs in constant time.
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), nullptr, &finalLength) != 1)
        throw fail("authentication");
    return plaintext;
}

QString openString(QByteArrayView sealed, const MasterKey &key)
{
    const QByteArray bytes = open(sealed, key);
    // Validation comes first because the decoder would silently replace bad sequences rather than
    // fail.
    if (!QUtf8StringView(bytes).isValidUtf8())
        throw Failure::malformed(u"decrypted bytes are not valid UTF-8"_s);
    // QString::fromUtf8 drops a leading U+FEFF; a text that starts with one must come
    // back exactly as it was sealed.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString contentHash(QByteArrayView bytes, const MasterKey &key)
{
    const auto fail = [](const char *step) {
        return ferrow::Failure(u"Could not compute a keyed hash: "_s + openssl::takeError(step));
    };
    // Each call builds its own MAC context from the shared HMAC algorithm, so concurrent hashes
    // share no state.
    const openssl::MacContext ctx(EVP_MAC_CTX_new(openssl::hmac()));
    if (!ctx)
        throw fail("EVP_MAC_CTX_new");
    // A mutable array because the parameter constructor takes a non-const char pointer; size 0
    // lets libcrypto measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_init(ctx.get(), key.bytes().data(), key.bytes().size(), params) != 1)
        throw fail("EVP_MAC_init");
    if (EVP_MAC_update(ctx.get(), bytesOf(bytes), size_t(bytes.size())) != 1)
        throw fail("EVP_MAC_update");
    unsigned char mac[32];
    size_t macLength = 0;
    // HMAC-SHA256 always yields 32 bytes; any other reported length is treated as failure rather
    // than returned as a short hash.
    if (EVP_MAC_final(ctx.get(), mac, &macLength, sizeof mac) != 1 || macLength != sizeof mac)
        throw fail("EVP_MAC_final");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(mac), sizeof mac).toHex());
}

QString contentHash(QStringView text, const MasterKey &key)
{
    return contentHash(QByteArrayView(text.toUtf8()), key);
}

QString keyCheck(const MasterKey &key)
{
    // The context's Latin-1 bytes are the whole message, so the result depends only on the key.
    return contentHash(QByteArrayView(keyCheckContext.data(), keyCheckContext.size()), key);
}

} // namespace ferrow::ItemCrypto
