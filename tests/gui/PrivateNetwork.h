#pragma once
// Network tests run inside a private network namespace of their own (a user and network
// namespace made by `unshare -rnm`, with a mount namespace so that a test may bind its own
// resolv.conf): it has only a loopback interface, brought up here, and no route anywhere else,
// so nothing a test sends can leave the machine. A test starts with
// QUILLMERE_PRIVATE_NETWORK_TEST(): outside the namespace this runs the same test again inside
// one and takes over its result, or skips with the reason when no namespace can be made.

#include <optional>
#include <string>
#include <vector>

namespace quillmere::test {

bool InsidePrivateNetwork();
// Runs the current test inside the namespace and reports its failures here. The reason when
// no namespace can be made.
std::optional<std::string> RunCurrentTestInPrivateNetwork();
// Inside: writes a sysctl of the namespace (under /proc/sys/net); false when refused.
bool SetNamespaceSysctl(const char* path, const std::string& value);
// Inside: /etc/resolv.conf of this namespace becomes a file with that text. The reason on failure.
std::optional<std::string> UseResolverConfiguration(const std::string& text);

// Runs the current test again as a child process: program and arguments come before the test
// binary, environment (NAME=value) is added. Returns the child's output; sets exitCode.
std::string RunCurrentTestUnder(const std::vector<std::string>& wrapper,
                                const std::vector<std::string>& environment, int& exitCode);

} // namespace quillmere::test

#define QUILLMERE_PRIVATE_NETWORK_TEST()                                                      \
    do {                                                                                      \
        if (!::quillmere::test::InsidePrivateNetwork()) {                                     \
            if (const auto reason = ::quillmere::test::RunCurrentTestInPrivateNetwork())      \
                GTEST_SKIP() << *reason;                                                      \
            return;                                                                           \
        }                                                                                     \
    } while (false)
