// Points the user's system proxy settings at a proxy for one test, and puts them back afterwards: the environment
// that libproxy reads on Linux, the Internet settings in the registry that WinHTTP reads on Windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class ScopedSystemProxy {
public:
    // `proxy` is "host:port"; `bypass` names hosts that go direct ("" for none).
    ScopedSystemProxy(const std::string& proxy, const std::string& bypass);
#ifdef _WIN32
    // Settings that name a PAC script at this address (libproxy runs scripts only through a plugin of its own).
    struct Script {
        std::string url;
    };
    explicit ScopedSystemProxy(const Script& script);
#endif
    ~ScopedSystemProxy();
    ScopedSystemProxy(const ScopedSystemProxy&) = delete;
    ScopedSystemProxy& operator=(const ScopedSystemProxy&) = delete;

private:
#ifdef _WIN32
    // Writes the settings' binary value as given.
    explicit ScopedSystemProxy(const std::vector<unsigned char>& settings);
#endif
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace qv::test
