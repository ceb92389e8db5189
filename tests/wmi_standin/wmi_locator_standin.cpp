// WMI's locator (CLSID_WbemLocator) with a ConnectServer that takes its time, as a busy
// or damaged WMI does. Read from the environment of the process that loads it:
//
//   WMI_STANDIN_CONNECT   "never": ConnectServer never returns; a number: it waits that
//                         many milliseconds first; unset or empty: it does not wait
//   WMI_STANDIN_JOURNAL   a file to which each ConnectServer appends the line "connect"
//                         when it is entered and "connected" when it returns
//
// After the wait the call goes to the real locator (wbemprox.dll), so the values are
// the machine's.
#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>

#include <cwchar>
#include <new>
#include <string>

#include "com_object.h"
#include "text/win32_strings.h"

namespace {

std::wstring Variable(const wchar_t* name)
{
    return EnvironmentVariable(name).value_or(std::wstring());
}

void Journal(const char* line)
{
    const std::wstring path = Variable(L"WMI_STANDIN_JOURNAL");
    if (path.empty()) {
        return;
    }
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string text = std::string(line) + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

void WaitAsConfigured()
{
    const std::wstring connect = Variable(L"WMI_STANDIN_CONNECT");
    if (connect == L"never") {
        for (;;) {
            Sleep(INFINITE);
        }
    }
    if (!connect.empty()) {
        Sleep(static_cast<DWORD>(std::wcstoul(connect.c_str(), nullptr, 10)));
    }
}

HRESULT CreateRealLocator(IWbemLocator** locator)
{
    const HMODULE wbemprox = LoadLibraryW(L"wbemprox.dll");
    if (wbemprox == nullptr) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject
        = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(wbemprox, "DllGetClassObject")));
    if (getClassObject == nullptr) {
        return E_NOINTERFACE;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(CLSID_WbemLocator, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
        return hr;
    }
    hr = factory->CreateInstance(nullptr, IID_IWbemLocator, reinterpret_cast<void**>(locator));
    factory->Release();
    return hr;
}

class Locator : public ComObject<IWbemLocator, IWbemLocator> {
public:
    HRESULT STDMETHODCALLTYPE ConnectServer(BSTR resource, BSTR user, BSTR password, BSTR locale, LONG flags,
        BSTR authority, IWbemContext* context, IWbemServices** services) override
    {
        Journal("connect");
        WaitAsConfigured();
        IWbemLocator* real = nullptr;
        HRESULT hr = CreateRealLocator(&real);
        if (SUCCEEDED(hr)) {
            hr = real->ConnectServer(resource, user, password, locale, flags, authority, context, services);
            real->Release();
        }
        Journal("connected");
        return hr;
    }
};

class Factory : public ComObject<IClassFactory, IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        Locator* locator = new (std::nothrow) Locator;
        if (locator == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = locator->QueryInterface(iid, object);
        locator->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_WbemLocator)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    Factory* factory = new (std::nothrow) Factory;
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

// Never unloaded: a thread may be waiting inside it for good.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return S_FALSE;
}
