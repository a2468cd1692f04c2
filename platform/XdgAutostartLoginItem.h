#pragma once

#include "platform/LoginItem.h"

#include <QString>

namespace ferrow {

// Login item as an XDG autostart entry: <autostartDir>/<fileID>.desktop.
// Enabled means the file exists, carries our marker key, and neither Hidden=true nor
// X-GNOME-Autostart-enabled=false turned it off. A file of the same name that we did not
// write is reported as notFound and left alone. The file is written atomically (QSaveFile).
class XdgAutostartLoginItem final : public LoginItem {
public:
    // autostartDir defaults to $XDG_CONFIG_HOME/autostart, program to this executable.
    XdgAutostartLoginItem(QString fileID, QString displayName, QString program = {},
                          QString autostartDir = {});

    LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString filePath() const;
    // The Exec value that runs program with no arguments, quoted per the Desktop Entry
    // spec (a path with spaces, quotes, "$" or "\" must not become another command).
    static QString execValue(const QString &program);

private:
    QString m_fileID;
    QString m_displayName;
    QString m_program;
    QString m_dir;
};

} // namespace ferrow
