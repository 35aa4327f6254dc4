// The date, the local clock, a clock that never goes back, and workers.
#include "platform/win32_internal.h"
#include "platform/win32_workers.h"

namespace zelmora {
namespace win32 {
namespace {

class Win32Clock final : public Clock {
 public:
  Date Today() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return Date{now.wYear, now.wMonth, now.wDay};
  }
  LocalTime Now() override {
    // One reading of the clock, converted: the local time and its offset
    // always belong together.
    FILETIME utc;
    FILETIME local;
    GetSystemTimeAsFileTime(&utc);
    SYSTEMTIME shown{};
    if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
    FileTimeToSystemTime(&local, &shown);
    const auto ticks = [](const FILETIME& time) {
      return static_cast<int64_t>(
          (static_cast<uint64_t>(time.dwHighDateTime) << 32) |
          time.dwLowDateTime);
    };
    constexpr int64_t kTicksPerMinute = 600000000;
    const int64_t offset = ticks(local) - ticks(utc);
    LocalTime now;
    now.year = shown.wYear;
    now.month = shown.wMonth;
    now.day = shown.wDay;
    now.hour = shown.wHour;
    now.minute = shown.wMinute;
    now.second = shown.wSecond;
    now.millisecond = shown.wMilliseconds;
    now.utc_offset_minutes = static_cast<int>(
        (offset + (offset >= 0 ? 1 : -1) * kTicksPerMinute / 2) /
        kTicksPerMinute);
    return now;
  }
  uint64_t Milliseconds() override {
    static const int64_t frequency = [] {
      LARGE_INTEGER f;
      return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart
                                                             : int64_t{1000};
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<uint64_t>(count.QuadPart / frequency * 1000 +
                                 count.QuadPart % frequency * 1000 / frequency);
  }
  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
  std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                      uint32_t* error) override {
    return StartPooledWorker(std::move(work), error);
  }
};

}  // namespace

}  // namespace win32

std::unique_ptr<Clock> concerns::MakeClock() {
  return std::make_unique<win32::Win32Clock>();
}

}  // namespace zelmora
