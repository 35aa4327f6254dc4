// The build host's date, clocks and workers.
#include <time.h>

#include <cerrno>
#include <ctime>

#include "platform/posix_internal.h"

namespace zelmora {
namespace posix {
namespace {

class PosixClock final : public Clock {
 public:
  Date Today() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
  LocalTime Now() override {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalTime time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    // A leap second shows as the 60th; the records count 0..59.
    time.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    time.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
    return time;
  }
  uint64_t Milliseconds() override {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 +
           static_cast<uint64_t>(now.tv_nsec) / 1000000;
  }
  void Sleep(uint32_t milliseconds) override {
    struct timespec left = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override {
    return StartPooledWorker(std::move(work), error);
  }
};

}  // namespace

}  // namespace posix

std::unique_ptr<Clock> concerns::MakeClock() {
  return std::make_unique<posix::PosixClock>();
}

}  // namespace zelmora
