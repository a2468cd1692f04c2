#pragma once

#include "Palette.h"

#include "sync/Account.h"

#include <QWidget>

namespace ferrow {

// The header's account and sync state: a coloured dot and a short label on a capsule.
// Follows the account; the failure text itself is never shown.
class SyncBadge : public QWidget {
    Q_OBJECT

public:
    struct Status {
        QString label;
        QColor dot;
        friend bool operator==(const Status &, const Status &) = default;
    };

    static Status status(Account::Stage stage, SyncState::Kind syncState, bool isLive,
                         const Palette &palette);

    SyncBadge(Account &account, const bool &isDark, QWidget *parent = nullptr);

    Status currentStatus() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    Account &m_account;
    const bool &m_isDark;
};

} // namespace ferrow
