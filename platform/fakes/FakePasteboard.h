#pragma once

#include "platform/Pasteboard.h"

#include <QList>
#include <QMimeData>
#include <QPair>

namespace ferrow {

// In-memory clipboard for tests. Another program's copy is simulated with
// simulateForeignCopy(); own writes land in writtenContent(). The data() calls since the
// last change are recorded so tests can check that only the chosen representation was read.
class FakePasteboard final : public Pasteboard {
    Q_OBJECT
public:
    using Representation = QPair<QString, QByteArray>;

    using Pasteboard::Pasteboard;

    qint64 changeCount() const override { return m_changeCount; }
    QStringList types() const override;
    QByteArray data(const QString &type) const override;
    void write(std::unique_ptr<QMimeData> content) override;
    void keepAfterOwnerLeaves(qint64 count, std::unique_ptr<QMimeData> content) override;

    // Another program copied these representations (in its order of preference).
    void simulateForeignCopy(const QList<Representation> &representations);
    // The owner went away: the kept content is served without a change, else the
    // clipboard is empty, and that counts as a change.
    void simulateOwnerGone();
    // The owner hangs: types() still answers, every data() read yields nothing.
    void setUnresponsive(bool unresponsive) { m_unresponsive = unresponsive; }

    // The content of the last write(); null before the first.
    const QMimeData *writtenContent() const { return m_written.get(); }
    // The content kept for the current change; null when none.
    const QMimeData *keptContent() const { return m_kept.get(); }
    int writeCount() const { return m_writeCount; }
    const QStringList &dataRequests() const { return m_dataRequests; }
    void clearDataRequests() { m_dataRequests.clear(); }

private:
    void replaceContent(const QMimeData &content);
    void bump();

    qint64 m_changeCount = 0;
    QList<Representation> m_content;
    std::unique_ptr<QMimeData> m_written;
    std::unique_ptr<QMimeData> m_kept;
    int m_writeCount = 0;
    bool m_unresponsive = false;
    mutable QStringList m_dataRequests;
};

} // namespace ferrow
