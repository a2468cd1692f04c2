#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace ferrow {

class AppEnvironment;

// A plain stand-in for the panel's content until its own views exist: the search field,
// the active filter, the visible clips as one line of plain text each with the selection
// marked, and the preview text. It only reads and writes the panel model.
class PlaceholderPanelView : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderPanelView(AppEnvironment &environment, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }

private:
    void scheduleRefresh();
    void refreshList();
    void refreshSelection();
    void refreshPreview();

    AppEnvironment &m_environment;
    QLineEdit *m_search;
    QLabel *m_filter;
    QListWidget *m_list;
    QPlainTextEdit *m_preview;
    bool m_refreshPending = false;
};

} // namespace ferrow
