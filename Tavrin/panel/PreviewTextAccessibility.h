#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace ferrow {

// Gives assistive technology the preview's text as a read-only text field: its characters,
// the selection and the caret, read from the view on demand (the text is never copied).
namespace PreviewTextAccessibility {

QAccessibleInterface *factory(const QString &className, QObject *object);
// Installs the factory once.
void install();

} // namespace PreviewTextAccessibility

} // namespace ferrow
