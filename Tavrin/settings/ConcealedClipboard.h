#pragma once

#include <QString>

namespace ferrow {

class ClipboardMonitor;

// Puts a secret on the clipboard so that it can be pasted once but is never recorded:
// the write is announced to our own capture loop as the application's own, and it
// carries the concealed markers other clipboard managers honour.
namespace ConcealedClipboard {

void copy(ClipboardMonitor &monitor, const QString &secret);

} // namespace ConcealedClipboard

} // namespace ferrow
