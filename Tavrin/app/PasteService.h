#pragma once

#include "store/BlobStore.h"

namespace ferrow {

struct ClipboardItem;
class Pasteboard;
class SyntheticInput;

// The last step of a paste: puts a stored clip back on the clipboard in the forms it was
// captured in, and types Ctrl+V into the window in front. A value; copies are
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

    // Posts Ctrl+V when synthetic input is available; logs and does nothing otherwise.
    void sendPasteKeystroke() const;

private:
    BlobStore m_blobs;
    Pasteboard *m_pasteboard;
    SyntheticInput *m_input;
};

} // namespace ferrow
