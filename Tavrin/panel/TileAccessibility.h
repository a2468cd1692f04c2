#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace ferrow {

// Makes each tile of the clip grid one element for assistive technology: a button named
// by its kind and snippet, valued "Pinned" when pinned, selected with the selection.
namespace TileAccessibility {

// The factory Qt asks for the grid's accessible interface; installed once.
QAccessibleInterface *factory(const QString &className, QObject *object);
void install();

} // namespace TileAccessibility

} // namespace ferrow
