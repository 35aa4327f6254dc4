#include "launcher/version_report.h"

#include "common/absorbing.h"
#include "common/folders.h"
#include "common/registry_text.h"
#include "concealed/concealed_values.h"
#include "registry/reg_strings.h"

namespace zelmora {
namespace {

constexpr char kCrLf[] = "\r\n";

class ReportText {
 public:
  explicit ReportText(std::string first) : text_(std::move(first)) {}
  void Line(const std::string& line) { text_ += kCrLf + line; }
  void Separator() { Line(std::string(30, '-')); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

std::string VersionReport(Platform& platform, const VersionFacts& facts) {
  ReportText report("Local Path=" + facts.local_path);
  report.Line("Net Path=" + facts.network_path);
  report.Separator();
  report.Line("Local Version=" +
              platform.locale().NumberText(facts.local_version));
  report.Line("Net Version=" +
              platform.locale().NumberText(facts.network_version));
  report.Separator();
  report.Line(facts.replaced ? "New=Y" : "New=N");
  report.Separator();
  report.Line("Error = " + facts.error);
  report.Separator();
  report.Line("Reg Path = " + kMakerKey);
  Absorbing absorbing;
  absorbing.Attempt([&] {
    report.Line("Reg Brn = " + GetRegString(platform, kMakerKey, "BRN"));
  });
  report.Separator();
  report.Line("System Path = " + GetSysDir(platform));
  uint64_t workgroup_length = 0;
  absorbing.Attempt([&] {
    if (platform.files().FileLength(WorkgroupPath(platform),
                                    &workgroup_length) == 0) {
      report.Line("ZavFile = " + std::to_string(workgroup_length));
    }
  });
  return report.text();
}

}  // namespace zelmora
