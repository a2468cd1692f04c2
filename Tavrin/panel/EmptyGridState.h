#pragma once

#include "Palette.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace ferrow {

class PanelModel;

// What the grid says when it has nothing to show, and why.
namespace EmptyGridState {

struct Message {
    QString symbol;
    QString title;
    QString detail;
    friend bool operator==(const Message &, const Message &) = default;
};

Message message(const PanelModel &model);

// Symbol, title and detail centred in `area`.
void paint(QPainter &painter, const QRectF &area, const Message &message, const Palette &palette);

} // namespace EmptyGridState

} // namespace ferrow
