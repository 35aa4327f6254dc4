// The tool ends while a call on the share it gave up on still runs (status
// gives the share a start's 5 seconds): what that call uses must outlive
// the end. Run in a process of its own, which ends as the tool does; the
// call is let go only once the process is ending, and then uses the
// process's platform. Were the platform destroyed by then, the address
// sanitizer would end that process with a report of a use after free.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/system_platform.h"
#include "shareguard/bounded_share.h"

namespace zelmora::admin {
namespace {

// A share whose profile files do not answer until the process ends; then
// the call goes on with the process's platform.
class StuckShellFiles final : public ShellFiles {
 public:
  explicit StuckShellFiles(Platform& platform) : platform_(platform) {}

  ShellOutcome ShellFileOperation(const ShellOperation&) override {
    return ShellOutcome{};
  }
  uint32_t GetProfileString(const std::string&, const std::string&,
                            const std::string&, const std::string& fallback,
                            uint32_t, std::string* text) override {
    std::unique_lock<std::mutex> held(mutex_);
    answering_.wait(held, [this] { return let_go_; });
    uint32_t attributes = 0;
    platform_.files().GetAttributes("/", &attributes);
    platform_.clock().Milliseconds();
    *text = fallback;
    answered_ = true;
    answering_.notify_all();
    return 0;
  }
  bool WriteProfileString(const std::string&, const std::string&,
                          const std::string&, const std::string&) override {
    return false;
  }

  // Lets the call go and waits until it has used the platform.
  void LetGo() {
    std::unique_lock<std::mutex> held(mutex_);
    let_go_ = true;
    answering_.notify_all();
    answering_.wait_for(held, std::chrono::seconds(10),
                        [this] { return answered_; });
  }

 private:
  Platform& platform_;
  std::mutex mutex_;
  std::condition_variable answering_;
  bool let_go_ = false;
  bool answered_ = false;
};

StuckShellFiles* stuck = nullptr;

void EndWithACallGivenUpOn() {
  // Registered before the platform is made: it runs after whatever the
  // ending destroys of what was made later.
  std::atexit([] {
    if (stuck) stuck->LetGo();
  });
  Platform& platform = ProcessPlatform();
  stuck = new StuckShellFiles(platform);
  BoundedShare share(platform.WithFiles(platform.files(), *stuck), "N:\\net\\",
                     50);
  std::string text;
  share.platform().shell_files().GetProfileString("N:\\net\\zelmora.ini", "s",
                                                  "k", "given up", 64, &text);
  if (!share.given_up() || text != "given up") std::_Exit(3);
  std::exit(0);
}

TEST(ToolEnd, ACallGivenUpOnOutlivesTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndWithACallGivenUpOn(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelmora::admin
