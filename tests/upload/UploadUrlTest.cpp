// Taking the UploadUrl setting apart.
#include <gtest/gtest.h>

#include "upload/UploadUrl.h"

namespace tavo {
namespace {

TEST(ParseUploadUrl, TakesHttpAndHttpsUrlsApart) {
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        std::uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/events", false, "127.0.0.1", 8080, "/events"},
        {"http://parking.example", false, "parking.example", 80, "/"},
        {"https://parking.example", true, "parking.example", 443, "/"},
        {"HTTPS://Parking.Example:8443/api/v1/plates?gate=3&x=%20", true, "Parking.Example", 8443,
         "/api/v1/plates?gate=3&x=%20"},
        {"http://host?gate=3", false, "host", 80, "/?gate=3"},
        {"http://host/a#fragment", false, "host", 80, "/a"},
        {"http://[::1]:9000/in", false, "::1", 9000, "/in"},
        {"https://[fe80::1]", true, "fe80::1", 443, "/"},
        {"http://my_host-2:1/", false, "my_host-2", 1, "/"},
        {"http://h:65535", false, "h", 65535, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UploadTarget target;
        ASSERT_TRUE(ParseUploadUrl(AsGbk(c.url), target));
        EXPECT_EQ(target.Secure, c.secure);
        EXPECT_EQ(target.Host, c.host);
        EXPECT_EQ(target.Port, c.port);
        EXPECT_EQ(target.PathAndQuery, c.path);
    }
}

TEST(ParseUploadUrl, RefusesWhatIsNotAUsableHttpUrlAndLeavesTheTargetAlone) {
    const char* refused[] = {
        "",
        "parking.example/events",           // no scheme
        "ftp://parking.example/",           // another scheme
        "http:/parking.example",            // one slash
        "http://",                          // no host
        "http:///events",                   // no host
        "http://:8080/",                    // no host
        "http://host:/",                    // an empty port
        "http://host:0/",                   // out of range
        "http://host:65536/",               // out of range
        "http://host:80a/",                 // not a number
        "http://user:secret@host/",         // credentials
        "http://host name/",                // a blank
        "http://host/a b",                  // a blank in the path
        "http://host/\x01",                 // a control character
        "http://\xC3\xF6\xC4\xCF.example/", // not ASCII (GBK)
        "http://[::1/",                     // unclosed bracket
        "http://[::1]x/",                   // junk after the bracket
        "http://[zz::1]/",                  // not an IPv6 address
        "http://a;b/",                      // not a host character
    };
    for (const char* url : refused) {
        UploadTarget target;
        target.Host = "untouched";
        EXPECT_FALSE(ParseUploadUrl(AsGbk(url), target)) << url;
        EXPECT_EQ(target.Host, "untouched");
    }
}

} // namespace
} // namespace tavo
