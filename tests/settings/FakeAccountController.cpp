// Companion source: runs moc over the fake.
#include "FakeAccountController.h"

#include "moc_FakeAccountController.cpp"
