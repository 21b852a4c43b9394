// The engine's client refuses root's sockets and any peer that is not the current user, so these tests run
// as an ordinary user. Under root (as on CI) the whole program becomes nobody before the first test.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

class RunAsOrdinaryUser : public ::testing::Environment {
public:
    void SetUp() override {
        if (::getuid() != 0) return;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            FAIL() << "could not become nobody";
        // The leak checker inspects the process from a helper, which a changed user would forbid.
        ::prctl(PR_SET_DUMPABLE, 1);
    }
};

[[maybe_unused]] const auto* registered = ::testing::AddGlobalTestEnvironment(new RunAsOrdinaryUser);

} // namespace
