// The service started again on a schema it kept, as `ferrow-backend --schema` does across runs.
#include "ServiceFixture.h"

using namespace ferrow::service;
using namespace ferrow::test;

namespace {

class PgKeptSchemaTest : public ServiceFixture {};

// issue 29: a schema made by an older build has neither the date rules nor what a repeated
// refresh grant answers; the service brings it up to date when it starts on it.
TEST_F(PgKeptSchemaTest, AServiceStartedOnASchemaOfAnOlderBuildBringsItUpToDate)
{
    const Account ann = signUp(QStringLiteral("ann@example.org"));
    backend->stop();
    db().execScript("ALTER TABLE items DROP CONSTRAINT items_dates_in_years_1_to_9999;"
                    "ALTER TABLE folders DROP CONSTRAINT folders_dates_in_years_1_to_9999;"
                    "DROP FUNCTION within_device_dates;"
                    "ALTER TABLE auth_refresh_tokens DROP COLUMN rotated_at, DROP COLUMN successor_digest,"
                    " DROP COLUMN successor");
    backend = std::make_unique<LocalBackend>(m_options);
    port = backend->start();

    const QByteArray grant = "/auth/v1/token?grant_type=refresh_token";
    const auto first = post(grant, {{"refresh_token", ann.refreshToken}});
    ASSERT_EQ(first.status, 200);
    const auto repeat = post(grant, {{"refresh_token", ann.refreshToken}});
    EXPECT_EQ(repeat.status, 200) << repeat.body.constData();
    const Account rotated = accountFrom(object(first));
    EXPECT_EQ(upsert(rotated, "items", {item(rotated, "late", "10000-01-01T00:00:00Z")}).status, 400);
    EXPECT_EQ(upsert(rotated, "items", {item(rotated, "now", "2024-05-01T12:00:00.000Z")}).status, 201);
}

} // namespace
