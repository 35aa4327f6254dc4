// What the system says about itself: its folders, the computer's and the
// user's names, the user's rights, and its source of random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelmora {

// Whether this process may write where only administrators may.
enum class AdminRights {
  kHeld,
  // Windows Vista and later: not unless started "as administrator" (User
  // Account Control hands even an administrator a filtered token).
  kNotElevated,
  // An earlier Windows: the user is no administrator.
  kLacking,
};

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;

  virtual std::string SystemDirectory() = 0;  // no trailing backslash
  // Setting up a workstation (`zelmora-admin install`): where the system
  // folder of programs like this one (32-bit) lies on the disk: SysWOW64 on
  // 64-bit Windows, else the system folder itself.
  virtual std::string ProgramsSystemDirectory() = 0;
  virtual std::string TempDirectory() = 0;  // ends with a backslash
  // The desktop every user of the machine sees; "" when there is none.
  virtual std::string CommonDesktopDirectory() = 0;
  // Start records and closures: who starts. The computer's name and the
  // signed-in user's name, "" when the system does not say.
  virtual std::string ComputerName() = 0;
  virtual std::string WindowsUserName() = 0;
  virtual AdminRights AdministratorRights() = 0;
  // Configuring a launcher (`zelmora-admin configure`): a key and filler
  // drawn at random. Fills `buffer` from the system's source of random
  // bytes, the one keys are made from; returns 0 or the system's error.
  virtual uint32_t RandomBytes(void* buffer, size_t size) = 0;
};

}  // namespace zelmora
