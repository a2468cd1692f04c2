#pragma once

#include "store/BlobStore.h"

#include <QStringList>

class QMimeData;

namespace ferrow {

struct ClipboardItem;

// Files as the clipboard carries them: file URLs, and the form GNOME file managers read.
void setFileList(QMimeData &content, const QStringList &paths);
class Pasteboard;
class SyntheticInput;

// The last step of a paste: puts a stored clip back on the clipboard in the forms it was
// captured in, and types the paste key (Shift+Insert) into the window in front. A value; copies are
// interchangeable. The pasteboard and input outlive every copy. Main thread only.
class PasteService {
public:
    PasteService(BlobStore blobs, Pasteboard &pasteboard, SyntheticInput &input)
        : m_blobs(std::move(blobs)), m_pasteboard(&pasteboard), m_input(&input)
    {
    }

    // Replaces the clipboard's content with the clip in one write, so the change counter
    // rises by exactly one whatever the clip holds. Never fails: a missing blob degrades
    // to the text (rich text) or to an empty clipboard (images).
    void writeToPasteboard(const ClipboardItem &item, bool plainTextOnly) const;
    // Replaces the clipboard's content with a secret, in one write, marked concealed in the
    // forms other clipboard histories honour: it can be pasted but is not kept.
    void writeConcealed(const QString &secret) const;

    // Posts the paste key when synthetic input is available; logs and does nothing otherwise.
    void sendPasteKeystroke() const;

private:
    BlobStore m_blobs;
    Pasteboard *m_pasteboard;
    SyntheticInput *m_input;
};

} // namespace ferrow
