#include "platform/proxy_lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::platform {
namespace {

TEST(ProxyForScheme, ReadsTheListsOfWindowsSettingsAndPacAnswers) {
    struct Case {
        std::string list;
        std::string scheme;
        std::string proxy;
    };
    for (const auto& c : std::vector<Case>{
             {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
             {"proxy.corp:8080", "http", "http://proxy.corp:8080"},
             {"a.corp:8080; b.corp:8080", "https", "http://a.corp:8080"},
             {"a.corp:8080 b.corp:8080", "http", "http://a.corp:8080"},
             {"http=h.corp:80;https=s.corp:8443", "https", "http://s.corp:8443"},
             {"http=h.corp:80;https=s.corp:8443", "http", "http://h.corp:80"},
             {"HTTPS=s.corp:8443", "https", "http://s.corp:8443"},
             {"ftp=f.corp:21", "https", ""},
             {"http=h.corp:80", "https", ""},
             {"https=;http=h.corp:80", "https", ""},
             {"http=h.corp:80;socks=k.corp:1080", "https", "socks4://k.corp:1080"},
             {"https=https://s.corp:443", "https", "https://s.corp:443"},
             {"", "https", ""},
             {" ; ", "https", ""},
         }) {
        EXPECT_EQ(proxyForScheme(c.list, c.scheme), c.proxy) << c.list << " for " << c.scheme;
    }
}

TEST(BypassesHost, MatchesNamesPatternsPortsAndLocal) {
    struct Case {
        std::string list;
        std::string host;
        int port;
        bool bypassed;
    };
    for (const auto& c : std::vector<Case>{
             {"<local>", "intranet", 443, true},
             {"<local>", "api.quorvane.com", 443, false},
             {"*.corp.example", "api.corp.example", 443, true},
             {"*.corp.example", "corp.example", 443, false},
             {"*.CORP.example", "Api.Corp.Example", 443, true},
             {"10.*", "10.1.2.3", 80, true},
             {"10.*", "110.1.2.3", 80, false},
             {"api.quorvane.com", "api.quorvane.com", 443, true},
             {"api.quorvane.com", "auth.quorvane.com", 443, false},
             {"a.test;b.test", "b.test", 443, true},
             {"a.test, b.test", "b.test", 443, true},
             {"a.test b.test", "b.test", 443, true},
             {"https://s3.test", "s3.test", 443, true},
             {"s3.test:8443", "s3.test", 8443, true},
             {"s3.test:8443", "s3.test", 443, false},
             {"[::1]", "::1", 80, true},
             {"[::1]:8080", "::1", 80, false},
             {"*", "anything.test", 443, true},
             {"", "api.quorvane.com", 443, false},
         }) {
        EXPECT_EQ(bypassesHost(c.list, c.host, c.port), c.bypassed) << c.list << " / " << c.host << ":" << c.port;
    }
}

}  // namespace
}  // namespace qv::platform
