// How the shell finds its browser runtime, seen from outside: with none installed it
// stays at its first caption and still closes cleanly; a per-user install is found
// before the per-machine one that the test run provides.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "placement_registry.h"
#include "shell_fixture.h"

namespace {

constexpr wchar_t kStableChannelKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientLibrary[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::optional<std::wstring> Registration(HKEY hive)
{
    wchar_t value[MAX_PATH];
    DWORD bytes = sizeof value;
    if (RegGetValueW(hive, kStableChannelKey, L"EBWebView", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr,
            value, &bytes)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

void SetRegistration(HKEY hive, const std::optional<std::wstring>& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(hive, kStableChannelKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
            nullptr)
        != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open the stable channel's key";
        return;
    }
    if (folder) {
        RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
            static_cast<DWORD>((folder->size() + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(key, L"EBWebView");
    }
    RegCloseKey(key);
}

// Changes the stable channel's registrations for one test and puts the run's back.
class RuntimeDiscoveryTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        machine_ = Registration(HKEY_LOCAL_MACHINE);
        user_ = Registration(HKEY_CURRENT_USER);
        ASSERT_TRUE(machine_) << "the test run installs the stand-in runtime per machine";
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        SetRegistration(HKEY_LOCAL_MACHINE, machine_);
        SetRegistration(HKEY_CURRENT_USER, user_);
    }

    std::optional<std::wstring> machine_;
    std::optional<std::wstring> user_;
};

TEST_F(RuntimeDiscoveryTest, WithoutARuntimeTheWindowStaysAtItsFirstCaptionAndClosesCleanly)
{
    SetRegistration(HKEY_LOCAL_MACHINE, std::nullopt);
    ASSERT_TRUE(Start());
    // The loader answers before the loop starts: once the loop answers, bring-up is over.
    DWORD_PTR ignored = 0;
    ASSERT_NE(SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kExitTimeout.count()),
                  &ignored),
        0);
    EXPECT_EQ(WindowCaption(window_), kInitialCaption);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const std::optional<RECT> stored = StoredPlacement();
    ASSERT_TRUE(stored) << "closing saved no placement";
    EXPECT_EQ(*stored, closedRect_);
    EXPECT_TRUE(CurrentJournal().events.empty()) << "a runtime was loaded";
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(RuntimeDiscoveryTest, APerUserInstallIsFoundBeforeThePerMachineOne)
{
    wchar_t localAppData[MAX_PATH] = {};
    ASSERT_NE(GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH), 0u);
    const std::wstring folder =
        std::wstring(localAppData) + L"\\Microsoft\\EdgeWebView\\Application\\121.0.2277.83";
    for (const std::wstring& part : {std::wstring(localAppData) + L"\\Microsoft",
             std::wstring(localAppData) + L"\\Microsoft\\EdgeWebView",
             std::wstring(localAppData) + L"\\Microsoft\\EdgeWebView\\Application", folder, folder + L"\\EBWebView",
             folder + L"\\EBWebView\\x64"}) {
        CreateDirectoryW(part.c_str(), nullptr);
    }
    const std::wstring library = folder + kClientLibrary;
    ASSERT_TRUE(CopyFileW((*machine_ + kClientLibrary).c_str(), library.c_str(), FALSE));
    SetRegistration(HKEY_CURRENT_USER, folder);

    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const Journal journal = CurrentJournal();
    const std::optional<size_t> created = journal.Find("environment.create");
    ASSERT_TRUE(created);
    EXPECT_EQ(WideFromUtf8(journal.events[*created].Text("module")), library);
    EXPECT_EQ(journal.events[*created].Integer("runtimeType"), 0);
    DeleteFileW(library.c_str());
}

} // namespace
