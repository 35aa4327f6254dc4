// What the build host's concerns share: the system's errors in Windows'
// words and the workers' threads. Only the posix_*.cpp files include this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/system_concerns.h"

namespace zelmora {
namespace posix {

// An errno value as the Windows error the program looks for.
uint32_t FromErrno(int error);

// As Clock::StartWorker, on threads kept for the next piece of work.
std::unique_ptr<Worker> StartPooledWorker(std::function<void()> work,
                                          uint32_t* error);

}  // namespace posix
}  // namespace zelmora
