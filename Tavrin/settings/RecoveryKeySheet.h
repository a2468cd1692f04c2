#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QPushButton;

namespace ferrow {

// Shows a new recovery key once. It closes only through "Done", which stays disabled
// until the user confirms having written the key down; Escape and the window's close
// button do nothing. "Copy to clipboard" hands the key to `copy`, which must keep it
// out of every clipboard history.
class RecoveryKeySheet : public QDialog {
    Q_OBJECT
public:
    RecoveryKeySheet(QString text, std::function<void(const QString &)> copy, std::function<void()> onDismiss,
                     QWidget *parent = nullptr);

    const QString &text() const { return m_text; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_text;
    QCheckBox *m_confirmed;
    QPushButton *m_done;
};

} // namespace ferrow
