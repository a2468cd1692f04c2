#pragma once

#include "store/RetentionPolicy.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

// For benchmarks of the app's models and widgets without a display.
namespace ferrow::bench {

// Before the QApplication: the offscreen platform, and the app's log lines off so they do
// not drown the figures.
inline void useQuietOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("com.kestova.ferrow.*=false"));
}

// A private folder with a defaults file that keeps every clip: a retention prune at launch
// would change what the figures measure.
struct BenchHome {
    QTemporaryDir dir;
    QSettings defaults{dir.filePath(QStringLiteral("ferrow.ini")), QSettings::IniFormat};

    BenchHome() { keepEveryClip(); }

    void keepEveryClip() { defaults.setValue(QStringLiteral("ferrow.retention.v1"), RetentionPolicy::unlimited().toJson()); }
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace ferrow::bench
