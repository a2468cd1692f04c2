/*
 * Turns one clipboard item into the TileContent a tile paints. tileContent copies the fields every
 * kind shares (id, source app, pin, shortcut hint, age, folder), and fillKindContent fills only
 * the fields of the clip's kind, bounding its text so no layout sees the whole clip. displayHost
 * and tileAccessibleName supply the link host and the spoken tile name.
 */
#include "TileContent.h"

#include "KeyGlyphs.h"
#include "KindBadge.h"
#include "TileText.h"

#include "store/ClipClassifier.h"
#include "store/Graphemes.h"

namespace ferrow {

namespace {

// Link and e-mail texts are bounded before they reach a layout; the classifier itself
// reads only a prefix.
constexpr qsizetype kShownCharacters = 500;

void fillKindContent(TileContent &content, ClipKind kind, const ClipboardItem &item)
{
    // A clip without text is treated as an empty string, so every text kind below works on ""
    // rather than failing.
    const QString text = item.text.value_or(QString());
    switch (kind) {
    case ClipKind::Text:
        content.text = TileText::textExcerpt(text, 5, 500);
        break;
    case ClipKind::Number:
        content.text = Graphemes::prefix(QStringView(text).trimmed(), kShownCharacters).toString();
        break;
    case ClipKind::Email:
        // When the classifier finds no address, the raw text, cut to kShownCharacters, is shown
        // instead.
        content.text = ClipClassifier::email(text).value_or(Graphemes::prefix(text, kShownCharacters).toString());
        break;
    case ClipKind::Link: {
        const std::optional<QUrl> url = ClipClassifier::url(text);
        const QString shown = Graphemes::prefix(text, kShownCharacters).toString();
        // The host shows only when the text parses as a URL with a non-empty host; otherwise the
        // bounded raw text fills both lines.
        content.linkHost = url && !url->host().isEmpty() ? displayHost(*url) : shown;
        content.linkDetail = url ? TileText::pathSummary(*url) : shown;
        break;
    }
    case ClipKind::Code:
        for (const QString &line : TileText::codeLines(text, 4))
            content.codeLines << (line.isEmpty() ? QStringLiteral(" ") : line);
        break;
    case ClipKind::Color:
        content.color = ClipClassifier::color(text);
        if (content.color) {
            content.colorHex = content.color->hex();
            // The label turns dark on a bright swatch: a luminance of 0.8 gives true, 0.3 gives
            // false.
            content.darkColorLabel = content.color->luminance() > 0.45;
        }
        break;
    case ClipKind::Image:
        content.blobPath = item.blobPath;
        break;
    case ClipKind::Files: {
        const QStringList paths = item.filePaths.value_or(QStringList());
        if (paths.isEmpty()) {
            content.fileName = QStringLiteral("Files");
            break;
        }
        content.firstFilePath = paths.first();
        QString name = paths.first();
        // Trailing slashes come off so a folder path like "/home/a/docs/" is named "docs"; a path
        // of only slashes is left as one.
        while (name.size() > 1 && name.endsWith(u'/'))
            name.chop(1);
        content.fileName = name.section(u'/', -1);
        // Three paths give "+2 more".
        if (paths.size() > 1)
            content.moreFiles = u'+' + QString::number(paths.size() - 1) + QStringLiteral(" more");
        break;
    }
    }
}

} // namespace

QString displayHost(const QUrl &url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    return host;
}

TileContent tileContent(const ClipboardItem &item, ClipKind kind, qsizetype index,
                        const std::optional<QString> &folderName, const QDateTime &now)
{
    TileContent content;
    content.id = item.id;
    content.kind = kind;
    content.appBundleID = item.sourceAppBundleID;
    content.pinned = item.pinned;
    // Indexes 0 to 8 get the shortcuts 1 to 9; index 0 gives the digit "1".
    if (index <= 8)
        content.quickPasteHint = KeyGlyphs::command(QString::number(index + 1));
    fillKindContent(content, kind, item);
    content.age = ShortAge::string(item.createdAt.toDateTime(), now);
    content.appName = item.sourceAppName;
    content.folderName = folderName;
    return content;
}

QString tileAccessibleName(const ClipboardItem &item, ClipKind kind)
{
    return KindBadge::label(kind) + QStringLiteral(": ") + item.displaySnippet();
}

} // namespace ferrow
