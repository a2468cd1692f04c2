#pragma once

#include "store/Folder.h"

#include <QFrame>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QLabel;
class QAbstractButton;

namespace ferrow {

class PanelModel;

// The pinboards popup under the pinboards chip: every pinboard with the number of clips its
// filter lists, choose or delete one, or name a new one. A window of its own; a click
// outside closes it.
class PinboardList : public QFrame {
    Q_OBJECT

public:
    explicit PinboardList(PanelModel &model, QWidget *parent = nullptr);

    // Creates the pinboard named in the field (trimmed of spaces and tabs), clears the
    // field and closes; a blank name does nothing.
    void create();

    QLineEdit *nameField() const { return m_name; }
    QPushButton *addButton() const { return m_add; }
    // The row widgets, in pinboard order (for tests).
    QList<QWidget *> rows() const { return m_rows; }
    static QString trimmedName(const QString &text);

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildRows();

    PanelModel &m_model;
    QLabel *m_empty;
    QVBoxLayout *m_rowsLayout;
    QList<QWidget *> m_rows;
    QLineEdit *m_name;
    QPushButton *m_add;
};

// One pinboard in the popup: the whole row selects it, the trash button deletes it.
class PinboardRow : public QWidget {
    Q_OBJECT

public:
    PinboardRow(const Folder &folder, int count, bool isSelected, QWidget *parent = nullptr);

    const Folder &folder() const { return m_folder; }
    int count() const { return m_count; }
    bool isSelected() const { return m_isSelected; }
    QAbstractButton *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void selectRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Folder m_folder;
    int m_count;
    bool m_isSelected;
    bool m_hovering = false;
    QAbstractButton *m_delete;
};

} // namespace ferrow
