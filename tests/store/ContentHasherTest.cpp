/*
 * Checks ContentHasher::hash. Byte input gives a SHA-256 digest as 64 lower-case hex digits. Text
 * input hashes its UTF-8 bytes exactly as given, so canonically equivalent strings still hash
 * differently.
 */
#include "store/ContentHasher.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace ferrow;

TEST(ContentHasher, GivesKnownSha256DigestsInLowerCaseHex)
{
    struct Row {
        QByteArray bytes;
        const char *digest;
    };
    const Row rows[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    // The anchored pattern rejects upper-case digits and any length other than 64.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bytes.toHex().toStdString());
        // The byte-view overload is called explicitly, so a QByteArray does not reach the text
        // overload.
        const QString digest = ContentHasher::hash(QByteArrayView(row.bytes));
        EXPECT_EQ(digest.toStdString(), row.digest);
        EXPECT_TRUE(form.match(digest).hasMatch());
    }
}

TEST(ContentHasher, HashesTextAsItsUtf8BytesWithoutNormalising)
{
    const QString text = QStringLiteral("Gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd");
    EXPECT_EQ(ContentHasher::hash(text).toStdString(),
              "7509eda0b4f047554fb84fd2cd85090f78d40c38ca1a40cffe5e377b69eae651");
    // The text and byte overloads agree once the text is encoded as UTF-8, and an empty string
    // view hashes like an empty byte view.
    EXPECT_EQ(ContentHasher::hash(text), ContentHasher::hash(QByteArrayView(text.toUtf8())));
    EXPECT_EQ(ContentHasher::hash(QStringView()), ContentHasher::hash(QByteArrayView()));
    // A decomposed "é" is different content from the composed one.
    EXPECT_NE(ContentHasher::hash(u"caf\u00e9"), ContentHasher::hash(u"cafe\u0301"));
}
