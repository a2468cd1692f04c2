#include "ClipClassifier.h"

#include "store/ClipboardItem.h"

namespace ferrow::ClipClassifier {

ClipKind kind(const ClipboardItem &item)
{
    switch (item.contentType) {
    case ContentType::Image:
        return ClipKind::Image;
    case ContentType::FileList:
        return ClipKind::Files;
    case ContentType::Text:
    case ContentType::RichText:
        break;
    }
    return kind(item.text ? QStringView(*item.text) : QStringView());
}

ClipKind kind(QStringView)
{
    return ClipKind::Text;
}

} // namespace ferrow::ClipClassifier
