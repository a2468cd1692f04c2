#include "fixtures/FuzzFixture.h"
#include "panel/PreviewTextIndex.h"
#include "panel/PreviewTextView.h"
#include "support/GraphemeBreaks.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ferrow::test {
namespace {

constexpr qsizetype kLimit = PreviewTextIndex::kPieceLimit;

QString repeated(QStringView piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

// The pieces rebuild the text with only line breaks between them, no piece starts inside a
// character the user sees as one, none is longer than the limit unless it is one such
// character, and only an empty line makes an empty piece.
void expectPiecesRebuildText(const QString &text, const PreviewTextIndex &index)
{
    ASSERT_TRUE(index.complete);
    QString rebuilt;
    QString breakBefore = QStringLiteral("\n");
    for (qsizetype i = 0; i < index.count(); ++i) {
        const qsizetype start = index.pieceStart(i);
        const qsizetype end = index.pieceEnd(text, i);
        const QString piece = text.mid(start, end - start);
        EXPECT_TRUE(piece.size() <= kLimit || GraphemeBreaks::count(piece) == 1) << i;
        EXPECT_TRUE(!piece.isEmpty() || !breakBefore.isEmpty()) << "an empty piece inside a line: " << i;
        if (start > 0 && start < text.size()) {
            EXPECT_FALSE(text[start].isLowSurrogate()) << i;
            EXPECT_FALSE(text[start].isMark()) << i;
        }
        rebuilt += piece;
        const qsizetype next = i + 1 < index.count() ? index.pieceStart(i + 1) : index.end;
        const QString between = text.mid(end, next - end);
        EXPECT_TRUE(between.isEmpty() || between == u"\n" || between == u"\r\n") << i;
        rebuilt += between;
        breakBefore = between;
    }
    EXPECT_EQ(rebuilt, text);
    EXPECT_EQ(index.end, text.size());
}

TEST(PreviewTextIndexTest, PiecesFollowLinesAndCutLongOnesAtSafePlaces)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const struct {
        const char *name;
        QString text;
        std::vector<qsizetype> starts;
    } cases[] = {
        {"empty", QString(), {0}},
        {"one line", QStringLiteral("abc"), {0}},
        {"line feeds, the last line empty", QStringLiteral("a\n\nb\n"), {0, 2, 3, 5}},
        {"CR LF is one break", QStringLiteral("a\r\nb"), {0, 3}},
        {"a line of exactly the limit keeps its break", QString(kLimit, u'x') + u'\n' + u'y', {0, kLimit + 1}},
        {"no spaces: cut at the limit", QString(kLimit * 2 + 5, u'x'), {0, kLimit, kLimit * 2}},
        {"cut after the last space before the limit", QString(kLimit - 10, u'x') + u' ' + QString(100, u'y'),
         {0, kLimit - 9}},
        {"a surrogate pair across the limit stays whole", QString(kLimit - 1, u'a') + emoji + QString(10, u'b'),
         {0, kLimit - 1}},
        {"a surrogate pair across the limit stays whole beside a Devanagari letter",
         QString(kLimit - 2, u'a') + QChar(0x0915) + emoji + QString(10, u'b'), {0, kLimit - 1}},
        {"a combining mark stays with its letter", QString(kLimit - 1, u'a') + u'e' + QChar(0x0301) + u'b',
         {0, kLimit - 1}},
        {"a line of exactly the limit keeps its CR LF", QString(kLimit, u'x') + u"\r\ny", {0, kLimit + 2}},
        {"a last line one over the limit is cut", fuzzFixture("preview-last-line-2049"), {0, kLimit}},
        {"a cluster longer than a piece ending the text adds no empty piece", fuzzFixture("preview-empty-last-piece"),
         {0}},
        {"a cluster longer than a piece keeps the line break after it",
         fuzzFixture("preview-empty-last-piece") + u"\nb", {0, 2101}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewTextIndex index = PreviewTextIndex::build(c.text);
        EXPECT_EQ(index.starts, c.starts);
        expectPiecesRebuildText(c.text, index);
    }
}

TEST(PreviewTextIndexTest, PartialIndexIsAPrefixOfTheWhole)
{
    QString text = repeated(u"word ", 50'000) + u'\n' + repeated(u"short line\n", 30'000);
    const PreviewTextIndex whole = PreviewTextIndex::build(text);
    expectPiecesRebuildText(text, whole);
    const PreviewTextIndex part = PreviewTextIndex::build(text, 20'000);
    EXPECT_FALSE(part.complete);
    ASSERT_LT(part.count(), whole.count());
    EXPECT_TRUE(std::equal(part.starts.begin(), part.starts.end(), whole.starts.begin()));
    EXPECT_EQ(part.end, whole.pieceStart(part.count()));
    EXPECT_EQ(whole.pieceAt(whole.pieceStart(3) + 1), 3);
}

class PreviewTextViewTest : public ::testing::Test {
protected:
    PreviewTextView &show(const QString &text, QSize size = QSize(600, 400))
    {
        const PreviewTextView::Style style{QFont(QStringLiteral("DejaVu Sans"), 11), 3, Qt::black, Qt::blue,
                                           Qt::white};
        view = std::make_unique<PreviewTextView>(text, style, true);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->isIndexed(); }, 5000));
        paint();
        return *view;
    }

    void paint() { view->viewport()->grab(); }

    double lineHeight() const { return std::ceil(QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 11)).height()) + 3; }
    // A screenful of lines and a few pieces' worth (the pieces at either edge, the ones at
    // the end, which fix the scroll range, and those laid out again when the scroll bar
    // takes its width); the whole text is a hundred thousand lines or more.
    qsizetype screenfulOfLines() const { return qsizetype(400 / lineHeight()) + 4 * kLimit / 40; }

    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(view.get(), Qt::Key(key), modifiers);
        paint();
    }

    std::unique_ptr<PreviewTextView> view;
};

TEST_F(PreviewTextViewTest, LaysOutOnlyWhatIsOnScreenAtAnySize)
{
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"ten million characters on one line", repeated(u"lorem ipsum dolor sit amet ", 10'000'000)},
        {"ten million characters of short lines", repeated(u"a short line of a log\n", 10'000'000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PreviewTextView &shown = show(c.text);
        EXPECT_GT(shown.pieceCount(), 4000);
        EXPECT_LE(shown.laidOutLines(), screenfulOfLines());
        // The end, then a page back, then a resize: each a screenful more at most.
        for (const auto &step : std::vector<std::function<void()>>{
                 [&] { key(Qt::Key_End); }, [&] { key(Qt::Key_PageUp); },
                 [&] {
                     view->resize(500, 300);
                     paint();
                 }}) {
            shown.resetLaidOutLines();
            step();
            EXPECT_LE(shown.laidOutLines(), 2 * screenfulOfLines());
        }
        EXPECT_GT(shown.topPiece(), shown.pieceCount() - 100);
    }
}

TEST_F(PreviewTextViewTest, KeysScrollByLinePageAndToEitherEnd)
{
    // One piece per line, so the top piece is the top line.
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    PreviewTextView &shown = show(text);
    const qsizetype page = qsizetype(400 / lineHeight());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(shown.topPiece(), 2);
    key(Qt::Key_PageDown);
    EXPECT_NEAR(double(shown.topPiece()), double(2 + page - 1), 1.0);
    key(Qt::Key_End);
    // The last line (empty, after the final line feed) sits at the bottom.
    EXPECT_NEAR(double(shown.topPiece()), double(shown.pieceCount() - page), 1.0);
    EXPECT_EQ(shown.verticalScrollBar()->value(), shown.verticalScrollBar()->maximum());
    key(Qt::Key_Down); // nothing past the end
    EXPECT_EQ(shown.verticalScrollBar()->value(), shown.verticalScrollBar()->maximum());
    key(Qt::Key_Home);
    EXPECT_EQ(shown.topPiece(), 0);
    key(Qt::Key_Up);
    EXPECT_EQ(shown.topPiece(), 0);
    // The scroll bar moves the text too.
    shown.verticalScrollBar()->setValue(shown.verticalScrollBar()->maximum() / 2);
    EXPECT_NEAR(double(shown.topPiece()), double(shown.pieceCount() - page) / 2, 2.0);
}

// The plain text edit it replaced gave screen readers the text; the view does too, read
// on demand, with its selection.
TEST_F(PreviewTextViewTest, AssistiveTechnologyReadsTheTextAndTheSelection)
{
    const QString text = QStringLiteral("first line\nsecond \U0001F600 line");
    PreviewTextView &shown = show(text);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&shown);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface *textInterface = accessible->textInterface();
    ASSERT_NE(textInterface, nullptr);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_EQ(textInterface->characterCount(), text.size());
    EXPECT_EQ(textInterface->text(0, textInterface->characterCount()), text);
    EXPECT_EQ(textInterface->text(6, 10), QStringLiteral("line"));

    EXPECT_EQ(textInterface->selectionCount(), 0);
    textInterface->setSelection(0, 11, 17);
    EXPECT_EQ(shown.selectedText(), QStringLiteral("second"));
    int start = -1;
    int end = -1;
    textInterface->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(11, 17));
    shown.selectAll();
    EXPECT_EQ(textInterface->selectionCount(), 1);
}

// Issue 22: Qt's own answers to "the line, word or character at an offset" copied and
// segmented the whole text on every question, ten million characters with a screen reader
// on. The answers come from the pieces around the offset, also while the index is still a
// prefix.
TEST_F(PreviewTextViewTest, AssistiveTechnologyReadsAroundAnOffsetFromThePieces)
{
    const QString text = repeated(u"lorem ipsum dolor sit amet ", 10'000'000);
    const qsizetype word = text.indexOf(u"dolor", 5'000'000);
    const int offset = int(word + 2);
    QAccessibleTextInterface *indexed = QAccessible::queryAccessibleInterface(&show(text))->textInterface();
    const PreviewTextView::Style style{QFont(QStringLiteral("DejaVu Sans"), 11), 3, Qt::black, Qt::blue, Qt::white};
    PreviewTextView offScreen(text, style, false); // indexed no further than its first part
    ASSERT_FALSE(offScreen.isIndexed());
    QAccessibleTextInterface *partial = QAccessible::queryAccessibleInterface(&offScreen)->textInterface();

    struct Answer {
        QString text;
        int start = -1;
        int end = -1;
        bool operator==(const Answer &) const = default;
    };
    const auto ask = [&](QAccessibleTextInterface *asked, auto question, QAccessible::TextBoundaryType type) {
        Answer answer;
        answer.text = (asked->*question)(offset, type, &answer.start, &answer.end);
        EXPECT_EQ(answer.text, text.mid(answer.start, answer.end - answer.start));
        return answer;
    };
    for (QAccessibleTextInterface *asked : {indexed, partial}) {
        SCOPED_TRACE(asked == indexed ? "indexed" : "partly indexed");
        EXPECT_EQ(asked->characterCount(), text.size());
        EXPECT_EQ(ask(asked, &QAccessibleTextInterface::textAtOffset, QAccessible::CharBoundary).text, u"l");
        const Answer atWord = ask(asked, &QAccessibleTextInterface::textAtOffset, QAccessible::WordBoundary);
        EXPECT_EQ(atWord, (Answer{QStringLiteral("dolor"), int(word), int(word + 5)}));
        EXPECT_EQ(ask(asked, &QAccessibleTextInterface::textBeforeOffset, QAccessible::WordBoundary).text, u" ");
        EXPECT_EQ(ask(asked, &QAccessibleTextInterface::textAfterOffset, QAccessible::WordBoundary).text, u" ");

        // The one line of ten million characters is read a piece at a time.
        const Answer line = ask(asked, &QAccessibleTextInterface::textAtOffset, QAccessible::LineBoundary);
        EXPECT_LE(line.start, offset);
        EXPECT_GT(line.end, offset);
        EXPECT_LE(line.text.size(), kLimit);
        const Answer before = ask(asked, &QAccessibleTextInterface::textBeforeOffset, QAccessible::LineBoundary);
        const Answer after = ask(asked, &QAccessibleTextInterface::textAfterOffset, QAccessible::LineBoundary);
        EXPECT_EQ(before.end, line.start);
        EXPECT_EQ(after.start, line.end);
        EXPECT_LE(before.text.size(), kLimit);
        EXPECT_LE(after.text.size(), kLimit);
    }
}

TEST_F(PreviewTextViewTest, CopyingGivesTheExactTextAcrossPiecesAndPairs)
{
    // A surrogate pair on the cut between the first two pieces, CR LF line ends after.
    const QString emoji = QStringLiteral("\U0001F600");
    const QString text = QString(kLimit - 1, u'a') + emoji + repeated(u"b", 3000) + QStringLiteral("\r\nend\r\n") +
                         emoji + QStringLiteral(" last");
    PreviewTextView &shown = show(text, QSize(600, 2000));
    ASSERT_GE(shown.pieceCount(), 4);
    QClipboard *clipboard = QApplication::clipboard();

    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), text);

    // A drag from the first piece into the third: the pieces and the break between join up.
    const auto pointOf = [&](qsizetype offset) {
        for (int y = 0; y < shown.viewport()->height(); y += 2)
            for (int x = 0; x < 600; x += 2)
                if (shown.offsetAt(QPointF(x, y)) == offset)
                    return QPoint(x, y);
        return QPoint(-1, -1);
    };
    const QPoint from = QPoint(20, 5);
    const qsizetype start = shown.offsetAt(from);
    const QPoint to = pointOf(text.indexOf(QStringLiteral("end")) + 2);
    ASSERT_NE(to, QPoint(-1, -1));
    QTest::mousePress(shown.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(shown.viewport(), to);
    QTest::mouseRelease(shown.viewport(), Qt::LeftButton, {}, to);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), text.mid(start, text.indexOf(QStringLiteral("end")) + 2 - start));
    EXPECT_TRUE(clipboard->text().contains(emoji + u'b'));

    // Every position the pointer can reach is between characters, never inside the pair.
    for (int y = 0; y < shown.viewport()->height(); y += 4) {
        for (int x = 0; x < 600; ++x) {
            const qsizetype at = shown.offsetAt(QPointF(x, y));
            EXPECT_FALSE(at > 0 && at < text.size() && text[at].isLowSurrogate()) << x << "," << y;
        }
    }
}

} // namespace
} // namespace ferrow::test
