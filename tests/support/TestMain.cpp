// Default main of every test executable: a QCoreApplication so timers, queued
// deliveries and coroutines work. An area that needs widgets defines its own main,
// and the linker then leaves this one out of the static support library.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
