// A failure that an operation raises: a number and a description, the way
// the engine and the platform report them. Descriptions never carry a
// concealed value.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zelmora {

class Failure : public std::runtime_error {
 public:
  Failure(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  long number() const { return number_; }
  std::string description() const { return what(); }

 private:
  long number_;
};

// A description that ends with the platform's error number and, where the
// number alone would puzzle an administrator, what it means: "cannot read
// the copy (error 5)", "cannot write the copy (error 112: the disk is
// full)".
std::string WithError(const std::string& text, uint32_t error);

}  // namespace zelmora
