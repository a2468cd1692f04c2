#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ferrow {

class PanelContext;
class PreviewTextView;

// A link: its host large, the whole text below it (selectable, scrolling when it does not
// fit), and a button that opens the link in the browser.
class PreviewLinkView : public QWidget {
    Q_OBJECT

public:
    PreviewLinkView(PanelContext &context, const QUrl &url, const QString &text, QWidget *parent = nullptr);

    PreviewTextView *textView() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_host;
    PreviewTextView *m_text;
    QPushButton *m_open;
};

} // namespace ferrow
