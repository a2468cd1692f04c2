#include "ListedRows.h"

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/DecodingError.h"
#include "db/Statement.h"
#include "store/ClipClassifier.h"
#include "store/ItemRows.h"
#include "support/GraphemeBreaks.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace ferrow::ListedRows {

namespace {

// Columns after the item's own (see columns()).
constexpr int kRowidColumn = 16;
constexpr int kTextTypeColumn = 17;

// A character takes at most three bytes of UTF-8 for each UTF-16 code unit it takes. So
// many bytes hold the excerpt and the code unit after it, which tells whether the cut
// splits a pair.
constexpr qsizetype kStartBytes = 3 * (kExcerptLength + 2);
// Read first: enough for text of one byte per character, as most is.
constexpr qsizetype kFirstBytes = kExcerptLength + 8;

// The texts of one statement's rows through one blob handle, moved from row to row.
class TextReader {
public:
    explicit TextReader(Connection &db) : m_db(db) {}
    ~TextReader()
    {
        if (m_blob)
            sqlite3_blob_close(m_blob);
    }
    TextReader(const TextReader &) = delete;
    TextReader &operator=(const TextReader &) = delete;

    // Moves to the text of row `rowid` and returns its length in bytes.
    qsizetype open(qint64 rowid)
    {
        const int rc = m_blob ? sqlite3_blob_reopen(m_blob, rowid)
                              : sqlite3_blob_open(m_db.handle(), "main", "item", "text", rowid, 0, &m_blob);
        if (rc != SQLITE_OK) {
            const DatabaseError error = failure();
            if (m_blob) // a failed reopen leaves the handle aborted: it can only be closed
                sqlite3_blob_close(std::exchange(m_blob, nullptr));
            throw error;
        }
        m_size = sqlite3_blob_bytes(m_blob);
        return m_size;
    }

    // The text's first `bytes` bytes, less a character they end inside of, decoded.
    QString read(qsizetype bytes) const
    {
        QByteArray utf8(bytes, Qt::Uninitialized);
        if (sqlite3_blob_read(m_blob, utf8.data(), int(bytes), 0) != SQLITE_OK)
            throw failure();
        if (bytes < m_size)
            utf8.truncate(wholeCharacters(utf8));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(utf8);
        if (decoder.hasError())
            throw DecodingError(QStringLiteral("text"), QStringLiteral("text is not valid UTF-8"), kSource);
        return text;
    }

private:
    inline static const QString kSource = QStringLiteral("incremental read of item.text");

    DatabaseError failure() const
    {
        return DatabaseError(sqlite3_extended_errcode(m_db.handle()), QString::fromUtf8(sqlite3_errmsg(m_db.handle())),
                             kSource);
    }

    // The length of the leading whole characters: a sequence the bytes end inside of is left out.
    static qsizetype wholeCharacters(const QByteArray &utf8)
    {
        qsizetype lead = utf8.size();
        while (lead > 0 && utf8.size() - lead < 4 && (uchar(utf8[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead == 0)
            return utf8.size(); // no lead byte: not UTF-8, which decoding reports
        const uchar first = uchar(utf8[lead - 1]);
        const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        return utf8.size() - (lead - 1) >= length ? utf8.size() : lead - 1;
    }

    Connection &m_db;
    sqlite3_blob *m_blob = nullptr;
    qsizetype m_size = 0;
};

bool isText(ContentType type)
{
    return type == ContentType::Text || type == ContentType::RichText;
}

// A text of `size` bytes: all of a short one; of a long one so much that it holds the
// excerpt and the code unit after it.
QString readStart(const TextReader &texts, qsizetype size)
{
    if (size <= kFirstBytes)
        return texts.read(size);
    QString start = texts.read(kFirstBytes);
    if (start.size() > kExcerptLength)
        return start;
    // Characters of several bytes: read on as far as the excerpt surely reaches.
    return texts.read(std::min(size, kStartBytes));
}

// The text of `row`, whose whole is `size` bytes, as the list holds it: a long one is cut
// in place and the rest of its buffer given back.
void readText(Row &row, const TextReader &texts, qsizetype size)
{
    QString text = readStart(texts, size);
    if (text.size() > kExcerptLength) {
        text.truncate(GraphemeBreaks::pairSafeLength(text, kExcerptLength));
        text.squeeze();
        row.excerpt = true;
    }
    row.item.text = std::move(text);
}

// The kind of the row's whole text, of `size` bytes. A cut text's start mostly decides it;
// otherwise the whole text is read once for it and dropped.
ClipKind kindOf(const Row &row, const TextReader &texts, qsizetype size)
{
    if (!row.excerpt || !isText(row.item.contentType))
        return ClipClassifier::kind(row.item);
    if (const std::optional<ClipKind> kind = ClipClassifier::kindOfStart(*row.item.text))
        return *kind;
    return ClipClassifier::kind(QStringView(texts.read(size)));
}

} // namespace

QString columns()
{
    return ItemRows::columns({}, u"NULL") + QStringLiteral(", rowid, typeof(text)");
}

QList<Row> readAll(Connection &db, Statement &statement)
{
    QList<Row> rows;
    TextReader texts(db);
    while (statement.step()) {
        Row row{ItemRows::read(statement)};
        const QString type = statement.text(kTextTypeColumn);
        qsizetype size = 0;
        if (type == u"text") {
            size = texts.open(statement.integer(kRowidColumn));
            readText(row, texts, size);
        } else if (type != u"null") { // as reading the column as text fails
            throw DecodingError(QStringLiteral("text"), QStringLiteral("not a text"), statement.sql());
        }
        row.kind = kindOf(row, texts, size);
        rows << std::move(row);
    }
    return rows;
}

} // namespace ferrow::ListedRows
