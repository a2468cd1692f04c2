#pragma once

class QApplication;

namespace ferrow {

// The launch and quit order of the application.
class AppDelegate {
public:
    static int run(QApplication &app);
};

} // namespace ferrow
