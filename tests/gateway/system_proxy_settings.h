// Points the user's system proxy settings at a proxy for one test, and puts them back afterwards: the environment
// that libproxy reads on Linux, the Internet settings in the registry that WinHTTP reads on Windows.
#pragma once

#include <memory>
#include <string>

namespace qv::test {

class ScopedSystemProxy {
public:
    // `proxy` is "host:port"; `bypass` names hosts that go direct ("" for none).
    ScopedSystemProxy(const std::string& proxy, const std::string& bypass);
    ~ScopedSystemProxy();
    ScopedSystemProxy(const ScopedSystemProxy&) = delete;
    ScopedSystemProxy& operator=(const ScopedSystemProxy&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace qv::test
