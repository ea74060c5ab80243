#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "components/KernelForms.h"
#include "components/PixelConversion.h"
#include "components/PointCloudGeometry.h"

namespace {

void noWork() {}

// Which of four made-up forms "this CPU" supports, as a set of bits.
unsigned supportedForms = 0;
template <unsigned Bit>
bool supports() {
  return (supportedForms & Bit) != 0;
}

const quillon::KernelForm<void()> forms[] = {
    {"portable", quillon::anyCpu, noWork},
    {"first", supports<1>, noWork},
    {"second", supports<2>, noWork},
    {"third", supports<4>, noWork},
};

TEST(BestKernelForm, IsTheLastSupportedAndThePortableOneWithoutAny) {
  struct Case {
    unsigned supported;
    const char* best;
  };
  const Case cases[] = {
      {0, "portable"}, {1, "first"}, {2, "second"}, {3, "second"}, {4, "third"}, {5, "third"}, {7, "third"},
  };
  for (const Case& c : cases) {
    supportedForms = c.supported;
    EXPECT_STREQ(c.best, quillon::bestKernelForm(forms, 4).name) << "supported " << c.supported;
  }
  supportedForms = 7;
  EXPECT_STREQ("second", quillon::bestKernelForm(forms, 3).name) << "past the count";
}

// The kernels run that choice among their own forms, whose first runs anywhere.
TEST(BestKernelForm, IsWhatTheKernelsRun) {
  EXPECT_EQ(&quillon::bestKernelForm(quillon::imageConversions, quillon::imageConversionCount),
            &quillon::bestImageConversion());
  EXPECT_EQ(&quillon::bestKernelForm(quillon::cloudFills, quillon::cloudFillCount), &quillon::bestCloudFill());
  ASSERT_GE(quillon::imageConversionCount, 1);
  ASSERT_GE(quillon::cloudFillCount, 1);
  EXPECT_STREQ("portable", quillon::imageConversions[0].name);
  EXPECT_STREQ("portable", quillon::cloudFills[0].name);
}

// The flags the Linux kernel lists for the first CPU; empty where it lists none.
std::set<std::string> cpuFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.compare(0, 5, "flags") != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string flag; words >> flag;) flags.insert(flag);
    return flags;
  }
  return std::set<std::string>();
}

// Every form but the portable one is named after the CPU flag it needs.
template <typename Function>
void expectSupportAsTheFlagsSay(const quillon::KernelForm<Function>* kernelForms, int count,
                                const std::set<std::string>& flags) {
  for (int k = 1; k < count; ++k) {
    EXPECT_EQ(flags.count(kernelForms[k].name) == 1, kernelForms[k].supported()) << kernelForms[k].name;
  }
}

TEST(BestKernelForm, FormsAreSupportedAsTheCpuFlagsSay) {
  const std::set<std::string> flags = cpuFlags();
  if (flags.empty()) GTEST_SKIP() << "no CPU flags in /proc/cpuinfo";
  expectSupportAsTheFlagsSay(quillon::imageConversions, quillon::imageConversionCount, flags);
  expectSupportAsTheFlagsSay(quillon::cloudFills, quillon::cloudFillCount, flags);
}

}  // namespace
