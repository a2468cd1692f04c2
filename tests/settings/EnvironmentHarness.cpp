#include "EnvironmentHarness.h"

#include "app/AppFixture.h"

namespace ferrow::test {

namespace {

// AppFixture is a test class; this borrows its setup without running it as a test.
class Fixture : public AppFixture {
public:
    using AppFixture::environment;
    void TestBody() override {}
};

} // namespace

struct EnvironmentHarness::Parts {
    Fixture fixture;
};

EnvironmentHarness::EnvironmentHarness() : m_parts(std::make_unique<Parts>()) {}

EnvironmentHarness::~EnvironmentHarness() = default;

AppEnvironment &EnvironmentHarness::environment()
{
    return m_parts->fixture.environment();
}

} // namespace ferrow::test
