#pragma once

#include <QByteArray>

// Writes a report file when the process dies of a fatal signal or an uncaught exception.
// Everything the handler needs is formatted at install time into fixed buffers, so the
// handler itself only makes async-signal-safe calls: no allocation, no locks, no Qt. It runs
// on an alternate stack, so a stack overflow is reported too: the installing thread gets
// one here, every other thread its own from its start (ThreadSignalStack).
//
// A report is written as "<time>-<pid>.tmp" and renamed to "<time>-<pid>.crash" once
// complete, so a reader never sees half a report. The format is line based: "key value"
// lines, an "image" line for each module that holds a frame (load address, size, build id,
// file name), then "frames" and one line per frame as backtrace_symbols_fd writes them.
//
// install, uninstall and setBreadcrumbs run on the main thread.
namespace ferrow::CrashSignalHandler {

struct Setup {
    QByteArray spoolFolder; // existing folder, written to by the handler
    QByteArray release;
    QByteArray serverName;
};

// Replaces the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP and the
// terminate handler, remembering the previous ones. False when a value does not fit.
bool install(const Setup &setup);
// Puts the previous handlers back. Safe to call when not installed.
void uninstall();
bool isInstalled();

// Pre-formatted "breadcrumb …" lines the next report carries (empty for none).
void setBreadcrumbs(const QByteArray &lines);

// Escapes a value for one report line ("\\" and "\n"); the reader undoes it.
QByteArray escapeValue(const QByteArray &value);

} // namespace ferrow::CrashSignalHandler
