// The absorbing failure regime: a failing step is skipped, the run goes on,
// and the most recent failure's number and description stay available until
// they are cleared.
#pragma once

#include <string>

#include "common/failure.h"

namespace zelmora {

class Absorbing {
 public:
  // Runs `step`; a `Failure` it raises is kept and execution continues.
  // Returns true when the step completed.
  template <typename Step>
  bool Attempt(Step&& step) {
    try {
      step();
      return true;
    } catch (const Failure& failure) {
      number_ = failure.number();
      description_ = failure.description();
      return false;
    }
  }

  long number() const { return number_; }
  const std::string& description() const { return description_; }
  void Clear() {
    number_ = 0;
    description_.clear();
  }

 private:
  long number_ = 0;
  std::string description_;
};

}  // namespace zelmora
