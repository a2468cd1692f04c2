#pragma once

#include "CrashEvent.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrow {

// The folder of crash reports waiting to be sent: "<state home>/Ferrow/Crashes" (never
// inside the blob folder, whose sweep deletes unknown files). Reports are "*.crash" (with
// ".r<n>" before it once the server refused one n times);
// "*.sending" is a report being sent, "*.tmp" one the handler did not finish.
// Main thread only.
class CrashSpool {
public:
    explicit CrashSpool(QString folder);

    // $XDG_STATE_HOME (or ~/.local/state) + "/Ferrow/Crashes"; empty when neither is known.
    static QString defaultFolder();

    const QString &folder() const { return m_folder; }

    // Creates the folder (0700) when missing; false when it cannot.
    bool ensure() const;

    // Renames every waiting report to "*.sending" before anything reads it, so a report
    // that crashes its reader is not read again at the next start. Returns the new paths.
    // Reports a crashed reader left behind as "*.sending" are deleted.
    QStringList claimPending() const;

    enum class Outcome { Unsent, Refused };
    // Back to waiting, for a report whose sending failed for a reason that may pass: it was
    // not sent (no connection), or the server refused it for now. The third refusal deletes it.
    void release(const QString &sendingPath, Outcome outcome = Outcome::Unsent) const;

    // Removes every report, sent or not.
    void discardAll() const;

    // The report in a spool file, or nothing when it is not one: a link, anything but a
    // regular file of this user, or larger than a report. At most 64 frames are read.
    static std::optional<CrashEvent> read(const QString &path);

private:
    QString m_folder;
};

} // namespace ferrow
