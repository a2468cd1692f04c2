#pragma once

#include "platform/DesktopEntry.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <optional>

class QListWidget;

namespace ferrow {

class SourceAppResolver;

// Lists the installed applications (their desktop entries, by name, with icons) and lets
// the user pick several. The ids it returns are desktop-file ids: the same ids capture
// records for the application in front.
class AppPickerDialog : public QDialog {
    Q_OBJECT
public:
    AppPickerDialog(const QList<DesktopEntry> &apps, const SourceAppResolver &icons, QWidget *parent = nullptr);

    QStringList chosenIDs() const;
    QListWidget *list() const { return m_list; }

    // Runs the dialog window-modally; nothing when it was cancelled.
    static std::optional<QStringList> choose(const QList<DesktopEntry> &apps, const SourceAppResolver &icons,
                                             QWidget *parent);

private:
    QListWidget *m_list;
};

} // namespace ferrow
