#pragma once

#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

// For benchmarks that need a real X server (the clipboard, XTest, key grabs).
namespace ferrow::bench {

// Without a display, replaces this process with itself inside a private X server; returns
// only when there is a display already, or false when xvfb-run could not be started.
inline bool runUnderXvfbWhenHeadless(char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("FERROW_BENCH_XVFB"))
        return true;
    qputenv("FERROW_BENCH_XVFB", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    execlp("xvfb-run", "xvfb-run", "-a", argv[0], static_cast<char *>(nullptr));
    std::perror("xvfb-run");
    return false;
}

// Whether the application runs on X11; says so on stderr when not.
inline bool isOnX11(const char *bench)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    std::fprintf(stderr, "%s needs X11\n", bench);
    return false;
}

} // namespace ferrow::bench
