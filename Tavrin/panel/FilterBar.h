#pragma once

#include "store/Folder.h"

#include <QWidget>

#include <optional>

namespace ferrow {

class FilterChip;
class PanelContext;
class PinboardList;

// The row under the header: a chip per fixed filter, then the pinboards chip, which names
// the active pinboard and opens the pinboard list.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    explicit FilterBar(PanelContext &context, QWidget *parent = nullptr);

    const QList<FilterChip *> &chips() const { return m_chips; }
    FilterChip *pinboardsChip() const { return m_pinboards; }
    // The popup while it is open, else null.
    PinboardList *pinboardList() const { return m_list; }
    bool isPinboardListOpen() const;
    void setPinboardListOpen(bool open);
    // The pinboard the filter names, when it still exists.
    std::optional<Folder> activeFolder() const;

Q_SIGNALS:
    // The pinboard list closed, for whatever reason: the search field takes the keys back.
    void popupClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void placePinboardList();

    PanelContext &m_context;
    QList<FilterChip *> m_chips;
    FilterChip *m_pinboards;
    PinboardList *m_list = nullptr;
};

} // namespace ferrow
