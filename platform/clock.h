// Time and work beside the thread that asks: the date and the local clock,
// a clock that never goes back, sleeping, and workers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zelmora {

struct Date {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// A moment by the local clock, with that clock's offset from UTC.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int utc_offset_minutes = 0;  // local time minus UTC
};

// Work running beside the thread that started it, so that a slow step can
// be bounded in time or overlap another. Dropping it does not stop the work:
// whatever the work uses must outlive it, or the process must end first.
class Worker {
 public:
  virtual ~Worker() = default;
  // True when the work has finished within `milliseconds`.
  virtual bool WaitDone(uint32_t milliseconds) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  virtual Date Today() = 0;
  // Now by the local clock.
  virtual LocalTime Now() = 0;
  // Milliseconds from a moment of the system's choosing; never goes back.
  virtual uint64_t Milliseconds() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Runs `work` on a thread of its own, which may be one kept from earlier
  // work that has returned (work still running never shares its thread).
  // Null when the system cannot start one (`*error` = its error). The work
  // must not throw.
  virtual std::unique_ptr<Worker> StartWorker(std::function<void()> work,
                                              uint32_t* error) = 0;
};

}  // namespace zelmora
