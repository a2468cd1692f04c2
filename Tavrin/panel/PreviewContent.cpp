/*
 * Chooses and builds the preview card's content widget for a clip from its kind. Every branch
 * reads the palette from the context. Text, email and code become a PreviewTextView, with code
 * placed inside a PreviewCodeView panel. Numbers become a large label. Links and colours get their
 * own views when their text parses, and images and files get their viewers. Text views and file
 * lists are built with their last flag off when the context renders a snapshot.
 */
#include "PreviewContent.h"

#include "PanelContext.h"
#include "PreviewCodeView.h"
#include "PreviewColorView.h"
#include "PreviewFileList.h"
#include "PreviewImageView.h"
#include "PreviewLinkView.h"
#include "PreviewNumberView.h"
#include "PreviewTextView.h"
#include "Typography.h"

#include "store/ClipClassifier.h"
#include "store/Graphemes.h"

#include <QVBoxLayout>

namespace ferrow::PreviewContent {

namespace {

PreviewTextView *textView(PanelContext &context, const QString &text, QFont font, double lineGap, QWidget *parent)
{
    const Palette palette = context.palette();
    // The last argument is false when the context renders a snapshot.
    return new PreviewTextView(text, {std::move(font), lineGap, palette.textPrimary(), palette.accent()},
                               !context.isSnapshot(), parent);
}

QWidget *number(PanelContext &context, const QString &text, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Trims the number and shows at most 500 grapheme clusters of it, in a 56-point rounded face.
    auto *label = new PreviewNumberView(Graphemes::prefix(QStringView(text).trimmed(), 500).toString(),
                                        Typography::font(56, QFont::DemiBold, Typography::Design::rounded), 0.4,
                                        holder);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, context.palette().textPrimary());
    label->setPalette(colours);
    layout->addWidget(label);
    layout->addStretch(1);
    return holder;
}

} // namespace

QWidget *make(PanelContext &context, const ClipboardItem &item, ClipKind kind, QWidget *parent)
{
    const Palette palette = context.palette();
    // A clip without text yields an empty string, so the text kinds still get a widget.
    const QString text = item.text.value_or(QString());
    switch (kind) {
    case ClipKind::Text:
    case ClipKind::Email:
        return textView(context, text, Typography::font(15), 3, parent);
    case ClipKind::Number:
        return number(context, text, parent);
    case ClipKind::Code:
        return new PreviewCodeView(
            textView(context, text, Typography::font(13, QFont::Normal, Typography::Design::monospaced), 0, nullptr),
            palette.pick(QColor::fromRgbF(0, 0, 0, 0.3f), QColor(241, 243, 248)), parent);
    case ClipKind::Link:
        if (const std::optional<QUrl> url = ClipClassifier::url(text))
            return new PreviewLinkView(context, *url, text, parent);
        // When the classifier cannot parse a link or colour text, this falls back to an empty
        // widget instead of null, so the caller always gets a content widget.
        return new QWidget(parent);
    case ClipKind::Color:
        if (const std::optional<ClipColor> color = ClipClassifier::color(text))
            return new PreviewColorView(*color, text, palette, parent);
        return new QWidget(parent);
    case ClipKind::Image:
        return new PreviewImageView(context, item.blobPath, parent);
    case ClipKind::Files:
        return new PreviewFileList(context, item.filePaths.value_or(QStringList()), !context.isSnapshot(), parent);
    }
    // Reached only for a kind value outside the listed enumerators.
    return new QWidget(parent);
}

} // namespace ferrow::PreviewContent
