#include "support/Brand.h"

#include <gtest/gtest.h>

using namespace ferrow;

TEST(Brand, WebPagesAreTheSiteWithOneMorePathComponent)
{
    EXPECT_EQ(Brand::siteURL().scheme(), u"https"_qs);
    EXPECT_EQ(Brand::termsURL().toString(), Brand::siteURL().toString() + u"/terms"_qs);
    EXPECT_EQ(Brand::privacyURL().toString(), Brand::siteURL().toString() + u"/privacy"_qs);

    const struct {
        const char *site;
        const char *expected;
    } rows[] = {
        {"https://example.org", "https://example.org/terms"},
        {"https://example.org/", "https://example.org/terms"},
        {"https://example.org/app", "https://example.org/app/terms"},
        {"https://example.org/app/", "https://example.org/app/terms"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.site);
        const QUrl site(QString::fromLatin1(row.site));
        EXPECT_EQ(Brand::appendingPathComponent(site, u"terms"_qs).toString().toStdString(), row.expected);
    }
}
