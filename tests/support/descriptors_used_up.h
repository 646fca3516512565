// SPDX-License-Identifier: MIT
#pragma once
// Lowers the soft descriptor limit to the lowest free descriptor number, so that no further
// descriptor can be opened; the limit comes back at the end of the scope.
//
// While no descriptor is left, the sanitizers cannot open the ones their own checks need:
// the first virtual call on an object of a type, or the first access to a member of one,
// makes UBSan check the object's type, which needs a pipe. So the tests with too few
// descriptors use no thread, and what runs in the window has run once before it: the
// types the server uses there are checked here, beforehand.
#include "server/server_failure.h"
#include "test_loop.h"

#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        checkTypesBeforehand();
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
        close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorsUsedUp() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    static void checkTypesBeforehand()
    {
        const auto timer = TestLoop().createTimer([] {});
        timer->start(std::chrono::milliseconds(0));
        timer->stop();
        try {
            throw ServerFailure(platform::SocketCall::Socket, 0, "the failures of a start without descriptors");
        } catch (const ServerFailure&) {
        }
    }

    rlimit saved_{};
};
