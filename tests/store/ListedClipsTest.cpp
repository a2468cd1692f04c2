#include "ItemRepositoryFixture.h"

#include "store/ClipClassifier.h"
#include "store/ListedClips.h"
#include "support/GraphemeBreaks.h"

#include <algorithm>
#include <functional>

using namespace ferrow;

namespace {

constexpr qint64 kLimit = 12; // longer than a read looks ahead for a moved clip

class ListedClipsTest : public test::ItemRepositoryFixture {
protected:
    // The newest clips, read again as an observation reads them: lent the last list's rows.
    ListedClips fetch()
    {
        last = items.searchListed(QString(), kLimit, ClipScope::all(), last);
        return last;
    }

    ListedClips last;
};

} // namespace

// Issue 16: each change re-read the texts of all 500 newest clips. Now only new and changed
// rows are read whole; every kind of change must still show in the list as a full read
// would give it.
TEST_F(ListedClipsTest, EveryChangeShowsAsAFullReadWouldGiveIt)
{
    for (int i = 1; i <= 11; ++i)
        capture(QStringLiteral("clip %1").arg(i));
    const Folder board = folders.create(QStringLiteral("Board"));
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"new clip", [&] { capture(QStringLiteral("four")); }},
        {"a copy again moves the oldest up", [&] { capture(QStringLiteral("clip 1")); }},
        {"a copy again moves the second up", [&] { capture(QStringLiteral("four")); }},
        {"pinned", [&] { items.setPinned(true, items.recent(1).front().id); }},
        {"filed", [&] { items.move(items.recent(2).back().id, board.id); }},
        {"text pulled from another device",
         [&] {
             ClipboardItem pulled = items.recent(1).front();
             pulled.text = QStringLiteral("edited elsewhere");
             pulled.contentHash = ContentHasher::hash(QStringView(*pulled.text));
             pulled.updatedAt = pulled.updatedAt + std::chrono::seconds(5);
             ASSERT_TRUE(items.applyFromServer(pulled));
         }},
        {"pushed",
         [&] {
             const QList<ClipboardItem> shown = items.recent(kLimit);
             const auto dirty = std::find_if(shown.cbegin(), shown.cend(), [](const auto &item) { return item.dirty; });
             ASSERT_NE(dirty, shown.cend());
             items.markClean({{dirty->id, dirty->updatedAt}});
         }},
        {"deleted", [&] { items.remove(items.recent(1).front().id); }},
        {"five beyond the limit", [&] { capture(QStringLiteral("five")); capture(QStringLiteral("six")); }},
        {"cleared", [&] { items.clearAll(false); }},
    };
    fetch();
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        const ListedClips before = fetch();
        change();
        const ListedClips after = fetch();
        EXPECT_EQ(after.items, items.recent(kLimit));
        EXPECT_FALSE(after == before) << "a change the observation would not deliver";
    }
}

TEST_F(ListedClipsTest, UnchangedClipsKeepTheTextAlreadyRead)
{
    capture(QString(1 << 20, QLatin1Char('x')));
    const ListedClips first = fetch();
    capture(QStringLiteral("small"));
    const ListedClips second = fetch();
    ASSERT_EQ(second.items.size(), 2);
    EXPECT_EQ(second.items[1].text->constData(), first.items[0].text->constData()) << "the excerpt was read again";
    EXPECT_TRUE(fetch() == second);
}

// Issue 24: a listed clip holds the start of a long text, read without the rest, yet it is
// cut where a cut of the whole text falls and has the whole text's kind, also where only
// the end of a text decides it.
TEST_F(ListedClipsTest, ALongTextIsHeldAsTheCutOfItsWholeWithTheWholeTextsKind)
{
    const qsizetype cut = ListedClips::kExcerptLength;
    const QString prose = QStringLiteral("Some words of a letter, and more of them.\n");
    const QString code = QStringLiteral("if (ready) {\n    launch(count);\n}\n");
    const QString emoji = QStringLiteral("\U0001F600");
    const struct {
        const char *name;
        QString text;
    } rows[] = {
        {"one unit short of the cut", QString(cut - 1, u'a')},
        {"exactly the cut", QString(cut, u'a')},
        {"one unit past the cut", QString(cut + 1, u'a')},
        {"prose of a megabyte", prose.repeated(1 << 20 / prose.size())},
        {"code of a megabyte", code.repeated(1 << 20 / code.size())},
        {"three bytes a character", QStringLiteral("\u4E2D\u6587").repeated(cut)},
        {"a pair across the cut", QString(cut - 1, u'a') + emoji.repeated(10)},
        {"pairs of four bytes", emoji.repeated(cut)},
        {"a colour after white space longer than the start", QString(3 * cut, u' ') + QStringLiteral("#FF8800")},
        {"a number whose text goes on far", QStringLiteral("42") + QString(3 * cut, u' ') + QStringLiteral("and on")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        items.clearAll(false);
        const ClipboardItem stored = capture(row.text);
        const ListedClips listed = fetch();
        ASSERT_EQ(listed.items.size(), 1);
        const QString expected = row.text.left(GraphemeBreaks::pairSafeLength(row.text, cut));
        EXPECT_TRUE(listed.items[0].text == expected) << "held " << listed.items[0].text->size() << " units";
        EXPECT_EQ(listed.excerpts.contains(stored.id), row.text.size() > cut);
        EXPECT_EQ(listed.kinds, (QHash<QString, ClipKind>{{stored.id, ClipClassifier::kind(QStringView(row.text))}}));
    }
}
