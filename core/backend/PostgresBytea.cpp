/*
 * Converts bytes to and from the backslash-x hex text form. Encoding appends lower-case hex after
 * the prefix. Decoding checks the prefix and an even digit count, then turns each digit pair into
 * one byte and gives no value at the first bad digit.
 */
#include "PostgresBytea.h"

namespace ferrow::PostgresBytea {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString encode(QByteArrayView bytes)
{
    return QStringLiteral("\\x") + QString::fromLatin1(bytes.toByteArray().toHex());
}

std::optional<QByteArray> decode(QStringView text)
{
    if (!text.startsWith(u"\\x"))
        return std::nullopt;
    const QStringView digits = text.mid(2);
    if (digits.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes(digits.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Only [0-9A-Fa-f]: a parser such as strtoul would also take "+f" or " f".
        const int high = hexValue(digits[2 * i]);
        const int low = hexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit fills the upper four bits: "4f" gives 4 << 4 | 15 = 79.
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

} // namespace ferrow::PostgresBytea
