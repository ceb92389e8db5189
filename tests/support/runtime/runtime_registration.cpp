#include "runtime_registration.h"

#include <gtest/gtest.h>

#include "wil/resource.h"

namespace {

std::wstring ClientStateKey(const wchar_t* channel)
{
    return std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\") + channel;
}

constexpr wchar_t kPolicyRoot[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2";

bool WritePolicyValue(
    HKEY hive, const wchar_t* policy, const std::wstring& program, DWORD type, const void* data, DWORD bytes)
{
    wil::unique_hkey key;
    if (RegCreateKeyExW(hive, (std::wstring(kPolicyRoot) + L"\\" + policy).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
            nullptr, key.put(), nullptr)
        != ERROR_SUCCESS) {
        return false;
    }
    return RegSetValueExW(key.get(), program.c_str(), 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
}

} // namespace

std::optional<std::wstring> ReadRuntimeRegistration(HKEY hive, const wchar_t* channel)
{
    wchar_t value[1024];
    DWORD bytes = sizeof value;
    if (RegGetValueW(hive, ClientStateKey(channel).c_str(), L"EBWebView", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY,
            nullptr, value, &bytes)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

bool WriteRuntimeRegistration(HKEY hive, const wchar_t* channel, const std::optional<std::wstring>& folder)
{
    wil::unique_hkey key;
    if (RegCreateKeyExW(hive, ClientStateKey(channel).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
            key.put(), nullptr)
        != ERROR_SUCCESS) {
        return false;
    }
    LSTATUS status = ERROR_SUCCESS;
    if (folder) {
        status = RegSetValueExW(key.get(), L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder->c_str()),
            static_cast<DWORD>((folder->size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key.get(), L"EBWebView");
        if (status == ERROR_FILE_NOT_FOUND) {
            status = ERROR_SUCCESS;
        }
    }
    return status == ERROR_SUCCESS;
}

bool WriteRuntimePolicy(
    HKEY hive, const wchar_t* policy, const std::wstring& program, const std::wstring& text, DWORD type)
{
    return WritePolicyValue(
        hive, policy, program, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool WriteRuntimePolicyData(
    HKEY hive, const wchar_t* policy, const std::wstring& program, DWORD type, const std::string& data)
{
    return WritePolicyValue(hive, policy, program, type, data.data(), static_cast<DWORD>(data.size()));
}

bool WriteRuntimePolicy(HKEY hive, const wchar_t* policy, const std::wstring& program, DWORD number)
{
    return WritePolicyValue(hive, policy, program, REG_DWORD, &number, sizeof number);
}

bool ClearRuntimePolicies()
{
    bool cleared = true;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const LSTATUS status = RegDeleteTreeW(hive, kPolicyRoot);
        cleared = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && cleared;
    }
    return cleared;
}

SavedRuntimeRegistrations::SavedRuntimeRegistrations()
{
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const wchar_t* channel : {kStableChannel, kBetaChannel, kDevChannel, kCanaryChannel, kInternalChannel}) {
            m_saved.push_back({hive, channel, ReadRuntimeRegistration(hive, channel)});
        }
    }
}

SavedRuntimeRegistrations::~SavedRuntimeRegistrations()
{
    for (const Saved& saved : m_saved) {
        EXPECT_TRUE(WriteRuntimeRegistration(saved.hive, saved.channel, saved.folder));
    }
}

bool SavedRuntimeRegistrations::Clear() const
{
    bool cleared = true;
    for (const Saved& saved : m_saved) {
        cleared = WriteRuntimeRegistration(saved.hive, saved.channel, std::nullopt) && cleared;
    }
    return cleared;
}
