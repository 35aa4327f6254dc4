// Runs the whole start on the in-memory platform, for the launcher's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "launcher/startup.h"
#include "platform/fake_platform.h"
#include "tests/support/only_in_tests.h"

namespace zelmora {

// Where a start looks for Access 97.
inline constexpr char kAccessKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\"
    "Application";

// A registry string as the ANSI entry points store it.
inline std::string Sz(const std::string& text) { return text + '\0'; }

// The exit code the start ended with; -1 (and a test failure) when it
// returned instead, which no path of a start may do.
inline int RunFormLoad(FakePlatform& fake) {
  try {
    FormLoad(fake);
  } catch (const FakeExit& exit) {
    return exit.code;
  }
  ADD_FAILURE() << "FormLoad returned";
  return -1;
}

}  // namespace zelmora
