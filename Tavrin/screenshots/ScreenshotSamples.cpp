/*
 * Fills an in-memory history with a fixed set of sample clips for the screenshot mode. seed
 * creates two folders, then takes the entries of samples oldest first. Each entry becomes a
 * ClipboardItem through clipOf, dated back from one shared now, and is captured. Row 0 becomes a
 * file list and row 6 an image, whose PNG comes from the image callback and is stored through the
 * blob store. The other rows keep the text, hash and UTF-8 size that clipOf gives them.
 */
#include "ScreenshotSamples.h"

#include "store/AppDatabase.h"
#include "store/BlobStore.h"
#include "store/ClipboardItem.h"
#include "store/ContentHasher.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "support/Brand.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>

#include <chrono>
#include <cmath>

namespace ferrow::PanelSnapshot {

namespace {

// The same byte figure for the file list and the picture: a believable size, not a measured one.
constexpr qint64 sampleFileBytes = 184320;

// Which folder a sample is filed in; seed maps Snippets and Work to the ids of the folders it
// creates.
enum class Board { None, Snippets, Work };

// One history entry before dating: age is how long before the seeding time it was captured, and
// pinned and board are carried into the item.
struct Sample {
    std::chrono::seconds age;
    const char *appID;   // desktop-file id, as capture records it
    const char *appName;
    QString text;        // empty for the file list and the picture
    bool pinned;
    Board board;
};

// Four lines each, joined by line feeds, without a final one.
const QString query = QStringLiteral("select id, email, created_at\n"
                                     "from customers\n"
                                     "where created_at > now() - interval '7 days'\n"
                                     "order by created_at desc;");
const QString snippet = QStringLiteral("func paste(_ clip: Clip) async throws {\n"
                                       "    guard let text = clip.text else { return }\n"
                                       "    try await pasteboard.write(text)\n"
                                       "}");
// Paths of the file-list clip; seed also hashes them, joined by '|', as that clip's content.
const QStringList sampleFiles = {QStringLiteral("/home/you/Documents/Q3 Proposal.pdf"),
                                 QStringLiteral("/home/you/Documents/Budget.numbers"),
                                 QStringLiteral("/home/you/Desktop/notes.txt")};

// Oldest first: the last one ends on top of the history. Rows 1 and 7 (file list and
// picture) carry no text.
QList<Sample> samples()
{
    using std::chrono::seconds;
    return {
        {seconds(174000), "org.gnome.Nautilus", "Files", {}, false, Board::Work},
        {seconds(90000), "org.gnome.Chatty", "Chats",
         QStringLiteral("Meet in room 204 at 3:30, and bring the printed agenda."), true, Board::None},
        {seconds(36000), "org.gnome.Evolution", "Evolution", QStringLiteral("hello@") + Brand::domain(), false,
         Board::Snippets},
        {seconds(14400), "libreoffice-calc", "LibreOffice Calc", QStringLiteral("$1,249.00"), false, Board::None},
        {seconds(9000), "org.gnome.Terminal", "Terminal", query, false, Board::None},
        {seconds(5700), "firefox-esr", "Firefox", QStringLiteral("rgb(255, 138, 101)"), false, Board::None},
        {seconds(3600), "org.gnome.eog", "Image Viewer", {}, false, Board::None},
        {seconds(1920), "org.gnome.TextEditor", "Text Editor",
         QStringLiteral("We moved search to the top of the panel and made it search as you type. "
                        "In the first week, testers found the clip they wanted in half the time."),
         false, Board::None},
        {seconds(1080), "firefox-esr", "Firefox",
         QStringLiteral("https://design.example.com/file/Q7m2Lw9/Onboarding-Flow?node-id=12-408&mode=design"), false,
         Board::Work},
        {seconds(540), "org.gnome.Builder", "Builder", QStringLiteral("#6B94FF"), false, Board::None},
        {seconds(240), "org.gnome.Builder", "Builder", snippet, false, Board::None},
        {seconds(60), "firefox-esr", "Firefox", QStringLiteral("https://docs.") + Brand::domain() +
                                                     QStringLiteral("/guide/shortcuts/paste"),
         true, Board::Snippets},
    };
}

// Every sample starts as a text clip with a fresh lower-case UUID without braces, equal creation
// and update times, and its source app. seed overrides type, text, hash and size for the file-list
// and image rows. An empty text gives a byteSize of 0.
ClipboardItem clipOf(const Sample &sample, Timestamp at, const std::optional<QString> &folderID)
{
    ClipboardItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    item.sequence = 0;
    item.createdAt = at;
    item.updatedAt = at;
    item.dirty = true;
    item.pinned = sample.pinned;
    item.folderID = folderID;
    item.sourceAppBundleID = QString::fromLatin1(sample.appID);
    item.sourceAppName = QString::fromUtf8(sample.appName);
    item.contentType = ContentType::Text;
    item.text = sample.text;
    item.contentHash = ContentHasher::hash(QStringView(sample.text));
    item.byteSize = sample.text.toUtf8().size();
    return item;
}

// The gradient axis runs through the centre at `degrees` and reaches the corners, so the
// two colours sit exactly at the picture's far corners along that direction.
QLinearGradient gradientAcross(const QRectF &rect, double degrees, const QColor &from, const QColor &to)
{
    const double radians = degrees * M_PI / 180.0;
    const QPointF direction(std::cos(radians), std::sin(radians));
    // Half the axis length is the half-diagonal projected on the direction. For the 960 by 600
    // picture at 35 degrees, cos is about 0.819 and sin about 0.574, so half is 480 × 0.819 + 300
    // × 0.574 ≈ 565, and the gradient spans about 1131 units through the centre (480, 300).
    const double half = rect.width() / 2 * std::abs(direction.x()) + rect.height() / 2 * std::abs(direction.y());
    QLinearGradient gradient(rect.center() - direction * half, rect.center() + direction * half);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

std::optional<QByteArray> sampleImage()
{
    // A null image means the allocation failed; this and every later failure return nullopt, so
    // the caller gets no picture rather than a broken one.
    QImage image(960, 600, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        // The painter lives in this block, so it is destroyed and painting ends before the image
        // is encoded below.
        QPainter painter(&image);
        if (!painter.isActive())
            return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        // Coordinates with the origin at the bottom-left corner, y growing upwards.
        painter.translate(0, image.height());
        // With y flipped, the bar at y 330 is drawn highest and the one at 242 lowest, and the
        // 35-degree gradient rises from colorA at the bottom-left to colorB at the top-right.
        painter.scale(1, -1);

        const QColor colorA = QColor::fromRgbF(0.98f, 0.62f, 0.40f, 1);
        const QColor colorB = QColor::fromRgbF(0.47f, 0.33f, 0.93f, 1);
        const QRectF whole(0, 0, 960, 600);
        painter.fillRect(whole, gradientAcross(whole, 35, colorA, colorB));

        // A white card at 92% opacity, 720 by 320, centred on the picture: 120 + 360 = 480 and 140
        // + 160 = 300.
        fillRounded(painter, QRectF(120, 140, 720, 320), 28, QColor::fromRgbF(1, 1, 1, 0.92f));

        QColor circle = colorB;
        circle.setAlphaF(0.85f);
        QPainterPath disc;
        // The disc's centre is (225, 300), level with the card's middle and left of the bars,
        // which start at x 320.
        disc.addEllipse(QRectF(170, 245, 110, 110));
        painter.fillPath(disc, circle);

        const QColor bar = QColor::fromRgbF(0, 0, 0, 0.14f);
        fillRounded(painter, QRectF(320, 330, 420, 18), 9, bar);
        fillRounded(painter, QRectF(320, 286, 320, 18), 9, bar);
        fillRounded(painter, QRectF(320, 242, 380, 18), 9, bar);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

void seed(const AppDatabase &database, const BlobStore &blobs,
          const std::function<std::optional<QByteArray>()> &image)
{
    // One instant for all rows, so only the ages set the spacing between capture times.
    const Timestamp now = Timestamp::now();
    const FolderRepository folders = database.folders();
    // Folders are created before any clip, so their ids can be set on the items.
    const QString snippets = folders.create(QStringLiteral("Snippets")).id;
    const QString work = folders.create(QStringLiteral("Work")).id;
    const ItemRepository items = database.items();

    const QList<Sample> all = samples();
    for (qsizetype row = 0; row < all.size(); ++row) {
        const Sample &sample = all[row];
        const std::optional<QString> folderID = sample.board == Board::Snippets ? std::optional(snippets)
                                                : sample.board == Board::Work    ? std::optional(work)
                                                                                 : std::nullopt;
        ClipboardItem item = clipOf(sample, now - sample.age, folderID);
        // Row 0 drops its empty text and becomes a three-path file list with the shared byte
        // figure.
        if (row == 0) {
            item.contentType = ContentType::FileList;
            item.text.reset();
            item.filePaths = sampleFiles;
            item.contentHash = ContentHasher::hash(QStringView(sampleFiles.join(u'|')));
            item.byteSize = sampleFileBytes;
        } else if (row == 6) {
            // A missing callback or a failed encoding drops this row entirely, so the history then
            // holds eleven clips instead of twelve.
            const std::optional<QByteArray> png = image ? image() : std::nullopt;
            if (!png)
                continue;
            // The blob store names the stored file; that name becomes the blob path and is what
            // gets hashed.
            const QString name = blobs.write(*png, QStringLiteral("png"));
            item.contentType = ContentType::Image;
            item.text.reset();
            item.blobPath = name;
            item.contentHash = ContentHasher::hash(QStringView(name));
            item.byteSize = sampleFileBytes;
        }
        // Captured in list order, oldest first, so the last sample ends up the most recent.
        items.capture(item);
    }
}

} // namespace ferrow::PanelSnapshot
