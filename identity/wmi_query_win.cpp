#include "identity/wmi_query.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <string_view>

#include "identity/missing_value.h"
#include "identity/whitespace.h"
#include "wil/com.h"
#include "wil/resource.h"

namespace {

// Membership of the multithreaded apartment for the duration of one query. Leaves it
// again only when joining succeeded (S_OK or S_FALSE), so a thread that is a
// single-threaded apartment keeps its state untouched.
class MultithreadedApartmentJoin {
public:
    MultithreadedApartmentJoin() noexcept : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    MultithreadedApartmentJoin(const MultithreadedApartmentJoin&) = delete;
    MultithreadedApartmentJoin& operator=(const MultithreadedApartmentJoin&) = delete;
    ~MultithreadedApartmentJoin()
    {
        if (m_joined) {
            CoUninitialize();
        }
    }

    bool Joined() const noexcept { return m_joined; }

private:
    bool m_joined;
};

// Only a non-null string counts; it ends at its first NUL, whatever its length prefix
// says. Nothing else is converted: numbers, Booleans, arrays and nulls are missing.
std::wstring TrimmedTextOrMissing(const VARIANT& value)
{
    if (V_VT(&value) != VT_BSTR || V_BSTR(&value) == nullptr) {
        return std::wstring(kMissingValue);
    }
    std::wstring text = TrimWhitespace(std::wstring_view(V_BSTR(&value)));
    return text.empty() ? std::wstring(kMissingValue) : text;
}

} // namespace

std::wstring QueryWmiProperty(const std::wstring& className, const std::wstring& propertyName)
{
    // Declared before the references so that it outlives them: every reference is
    // released before COM is left, also when a string allocation throws.
    const MultithreadedApartmentJoin apartment;
    if (!apartment.Joined()) {
        return std::wstring(kMissingValue);
    }

    // Released in the reverse order of declaration: object, enumerator, service, locator.
    wil::com_ptr<IWbemLocator> locator;
    wil::com_ptr<IWbemServices> service;
    wil::com_ptr<IEnumWbemClassObject> enumerator;
    wil::com_ptr<IWbemClassObject> object;

    if (FAILED(
            CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.put_void()))) {
        return std::wstring(kMissingValue);
    }

    HRESULT hr = S_OK;
    {
        const wil::unique_bstr namespacePath = wil::make_bstr(L"ROOT\\CIMV2");
        hr = locator->ConnectServer(namespacePath.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, service.put());
    }
    if (FAILED(hr)) {
        return std::wstring(kMissingValue);
    }

    // A failed blanket leaves the default one, which is good enough for a local query.
    CoSetProxyBlanket(service.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
        RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);

    {
        const std::wstring queryText = L"SELECT " + propertyName + L" FROM " + className;
        const wil::unique_bstr query = wil::make_bstr(queryText.c_str());
        const wil::unique_bstr language = wil::make_bstr(L"WQL");
        hr = service->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
            nullptr, enumerator.put());
    }
    if (FAILED(hr)) {
        return std::wstring(kMissingValue);
    }

    ULONG returned = 0;
    hr = enumerator->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.put(), &returned);
    if (FAILED(hr) || returned != 1) {
        return std::wstring(kMissingValue);
    }

    wil::unique_variant value;
    {
        const wil::unique_bstr property = wil::make_bstr(propertyName.c_str());
        hr = object->Get(property.get(), 0, value.reset_and_addressof(), nullptr, nullptr);
    }
    if (FAILED(hr)) {
        return std::wstring(kMissingValue);
    }
    return TrimmedTextOrMissing(value);
}
