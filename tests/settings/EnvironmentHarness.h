#pragma once

#include <memory>

namespace ferrow {
class AppEnvironment;
}

namespace ferrow::test {

// An environment on fakes for tests that also include the account controller, kept
// behind this header so those tests never see the composition root's own headers.
class EnvironmentHarness {
public:
    EnvironmentHarness();
    ~EnvironmentHarness();

    AppEnvironment &environment();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace ferrow::test
