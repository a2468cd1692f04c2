#pragma once

#include "store/ClipKind.h"
#include "store/ClipboardItem.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QVBoxLayout;
template <typename T>
class QFutureWatcher;

namespace ferrow {

class PanelContext;

// The large card over the grid that shows the selected clip in full: header (application,
// kind, date, close), content by kind with selectable text, and a footer with the paste
// hints and the clip's size. The card is built once per clip; long work (the character
// count of a long text, decoding an image) runs off the main thread, except off-screen.
class ClipPreview : public QWidget {
    Q_OBJECT

public:
    explicit ClipPreview(PanelContext &context, QWidget *parent = nullptr);

    void setItem(const ClipboardItem &item, ClipKind kind);
    // Drops the clip and its content widgets (a long text's document, a decoded image).
    void clear();
    const std::optional<ClipboardItem> &item() const { return m_item; }
    QWidget *content() const { return m_content; }
    QAbstractButton *closeButton() const { return m_close; }
    const QString &detailText() const { return m_detail; }
    // Runs on the worker after each of the card's jobs, before its result is handed back:
    // tests hold jobs there.
    void setWorkerGate(std::function<void()> gate) { m_workerGate = std::move(gate); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startDetail(const ClipboardItem &item);
    void startWholeRead(const ClipboardItem &excerpt);
    void showContent(const ClipboardItem &item);
    void paintHeader(QPainter &painter);
    void paintFooter(QPainter &painter);

    PanelContext &m_context;
    std::optional<ClipboardItem> m_item;
    ClipKind m_kind = ClipKind::Text;
    QString m_detail;
    QFutureWatcher<QString> *m_detailJob = nullptr;
    struct Whole {
        std::optional<ClipboardItem> item;
        QString detail;
    };
    QFutureWatcher<Whole> *m_wholeJob = nullptr;
    std::function<void()> m_workerGate;
    QVBoxLayout *m_contentLayout;
    QWidget *m_content = nullptr;
    QAbstractButton *m_close;
};

} // namespace ferrow
