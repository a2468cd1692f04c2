#pragma once

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"

class QWidget;

namespace ferrow {

class PanelContext;

// The preview card's content area for a clip, by kind.
namespace PreviewContent {

QWidget *make(PanelContext &context, const ClipboardItem &item, ClipKind kind, QWidget *parent);

} // namespace PreviewContent

} // namespace ferrow
