// covers the entry and exit lines ("== ... ==") of the application object's
// operations, whole and in their order, so that a change in how they are
// written cannot change them
#include "AppTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/repository/PvVpmRepository.h"
#include "tests/support/TestLogCapture.h"

#include <functional>
#include <string>
#include <vector>

using namespace apptest;

namespace {

// The application's entry and exit lines the steps log, in their order.
// Nothing is checked while the log is captured: a failure's message would go
// with it.
std::vector<std::string> AppTraceLinesOf(const std::function<void()>& steps)
{
    std::vector<std::string> lines;
    vmtest::TestLogCapture log;
    steps();
    for (const std::string& text : log.TakeMessages()) {
        if (text.starts_with("== CVaultionproMobileApp::")) lines.push_back(text);
    }
    return lines;
}

TEST_F(AppTest, TraceLinesOfTheApplicationsOperations)
{
    App().SetManagerFactory([] { return new StandInManager(S_OK); });
    std::vector<HRESULT> results;
    const BYTE* found = nullptr;
    const BYTE* missing = reinterpret_cast<const BYTE*>(1);
    CPvVpmRepository repository;
    EXPECT_EQ(AppTraceLinesOf([&] {
                  results.push_back(App().InitializeVaultionManager());
                  found = App().GetBinaryResourceData(131);
                  missing = App().GetBinaryResourceData(999);
                  results.push_back(App().LoginByPassword(repository, L"nobody", "pw"));
                  App().UninitializeVaultionManager();
              }),
              (std::vector<std::string>{
                  "== CVaultionproMobileApp::InitializeVaultionManager() ==",
                  "== CVaultionproMobileApp::InitializeVaultionManager() : 0x0 ==",
                  "== CVaultionproMobileApp::GetBinaryResourceData() ==",
                  "== CVaultionproMobileApp::GetBinaryResourceData() : resource is found ==",
                  "== CVaultionproMobileApp::GetBinaryResourceData() ==",
                  "== CVaultionproMobileApp::GetBinaryResourceData() : resource is not found ==",
                  // The login by a key set's password opens its line without
                  // " ==" and closes it as the login's.
                  "== CVaultionproMobileApp::LoginByPassword() - login='nobody'",
                  "== CVaultionproMobileApp::Login() : 0x8023010a ==",
                  "== CVaultionproMobileApp::UninitializeVaultionManager() ==",
                  "== CVaultionproMobileApp::UninitializeVaultionManager() ==",
              }));
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, VM_E_NOT_FOUND}));
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(missing, nullptr);
}

}  // namespace
