#pragma once

#include <QWidget>

namespace ferrow {

// The Settings window's place until its panes exist: one small window saying so.
class PlaceholderSettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderSettingsWindow(QWidget *parent = nullptr);
};

} // namespace ferrow
