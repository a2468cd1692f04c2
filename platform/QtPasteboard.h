#pragma once

#include "platform/Pasteboard.h"

#include <QHash>

class QClipboard;

namespace ferrow {

class X11SelectionProbe;

// The system clipboard through QClipboard, CLIPBOARD mode only: PRIMARY changes on every
// text selection and is never read.
//
// Counting: QClipboard emits changed(Clipboard) synchronously inside setMimeData, once;
// that signal is swallowed while our own write runs and the write is counted once
// instead, so an own write raises the count by exactly one. Every other
// changed(Clipboard) is a foreign change (+1), including the owner exiting, unless
// content was kept for that moment: then it is served from here and nothing changed.
//
// Reads: on X11 each request is a round trip to the owner, which Qt waits on for
// seconds if the owner hangs. So a foreign owner is first asked for its targets with a
// short deadline, and one that does not answer is read as empty; then the type list is
// fetched once per change and each representation at most once per change, and callers
// ask for the one type they chose.
class QtPasteboard final : public Pasteboard {
    Q_OBJECT
public:
    explicit QtPasteboard(QObject *parent = nullptr);
    ~QtPasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }
    QStringList types() const override;
    QByteArray data(const QString &type) const override;
    void write(std::unique_ptr<QMimeData> content) override;
    void keepAfterOwnerLeaves(qint64 count, std::unique_ptr<QMimeData> content) override;

private:
    bool ownerAnswers() const;
    void onClipboardChanged();
    bool serveKeptContent();
    void bump();

    QClipboard *m_clipboard;
    std::unique_ptr<X11SelectionProbe> m_probe;
    qint64 m_changeCount = 0;
    bool m_writing = false;
    std::unique_ptr<QMimeData> m_kept; // for the change m_changeCount, else null
    mutable std::optional<QStringList> m_types;
    mutable QHash<QString, QByteArray> m_data;
};

} // namespace ferrow
