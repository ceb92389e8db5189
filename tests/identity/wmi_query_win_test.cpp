// The WMI query against the platform's own provider (Wine's wbemprox under Wine). Each
// test runs its COM work on a new thread, which starts without COM, so that tests do
// not see each other's apartments.

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "identity/missing_value.h"
#include "identity/whitespace.h"
#include "identity/wmi_query.h"
#include "task_memory_spy.h"
#include "wil/com.h"
#include "wil/resource.h"
#include "wil/result.h"

namespace {

template <typename Work>
auto OnFreshThread(Work work)
{
    decltype(work()) result{};
    std::thread thread([&] { result = work(); });
    thread.join();
    return result;
}

std::wstring QueryOnFreshThread(const wchar_t* className, const wchar_t* propertyName)
{
    return OnFreshThread([&] { return QueryWmiProperty(className, propertyName); });
}

// What WMI itself holds for a class and property, read without the query under test:
// the number of instances and the raw value of the first one.
struct RawProperty {
    HRESULT queryResult = E_FAIL;
    ULONG instances = 0;
    HRESULT getResult = E_FAIL;
    VARTYPE type = VT_EMPTY;
    std::wstring text; // the whole string, by its length prefix, when type is VT_BSTR
};

RawProperty ReadRawOnThisThread(const wchar_t* className, const wchar_t* propertyName)
{
    RawProperty raw;
    wil::com_ptr<IWbemLocator> locator;
    wil::com_ptr<IWbemServices> service;
    wil::com_ptr<IEnumWbemClassObject> enumerator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, locator.put_void()))
        || FAILED(locator->ConnectServer(
            wil::make_bstr(L"ROOT\\CIMV2").get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, service.put()))) {
        return raw;
    }
    const std::wstring query = std::wstring(L"SELECT ") + propertyName + L" FROM " + className;
    raw.queryResult = service->ExecQuery(wil::make_bstr(L"WQL").get(), wil::make_bstr(query.c_str()).get(),
        WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, enumerator.put());
    if (FAILED(raw.queryResult)) {
        return raw;
    }
    for (;;) {
        wil::com_ptr<IWbemClassObject> object;
        ULONG returned = 0;
        if (FAILED(enumerator->Next(static_cast<LONG>(WBEM_INFINITE), 1, object.put(), &returned)) || returned != 1) {
            return raw;
        }
        if (++raw.instances == 1) {
            VARIANT value;
            VariantInit(&value);
            raw.getResult = object->Get(wil::make_bstr(propertyName).get(), 0, &value, nullptr, nullptr);
            raw.type = V_VT(&value);
            if (V_VT(&value) == VT_BSTR && V_BSTR(&value) != nullptr) {
                raw.text.assign(V_BSTR(&value), SysStringLen(V_BSTR(&value)));
            }
            VariantClear(&value);
        }
    }
}

RawProperty ReadRaw(const wchar_t* className, const wchar_t* propertyName)
{
    return OnFreshThread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        RawProperty raw = ReadRawOnThisThread(className, propertyName);
        CoUninitialize();
        return raw;
    });
}

// The query's own rule: up to the first NUL, trimmed, "-" when nothing is left.
std::wstring ExpectedText(const RawProperty& raw)
{
    const std::wstring text = TrimWhitespace(raw.text.substr(0, raw.text.find(L'\0')));
    return text.empty() ? std::wstring(kMissingValue) : text;
}

struct PropertyCase {
    const wchar_t* className;
    const wchar_t* propertyName;
    const char* note;
};

TEST(WmiQueryTest, StringPropertiesComeBackTrimmed)
{
    const PropertyCase cases[] = {
        {L"Win32_Processor", L"Name", "the processor's brand string"},
        {L"Win32_ComputerSystem", L"Manufacturer", "\"The Wine Project\" under Wine"},
        {L"Win32_BaseBoard", L"Product", "\"Base Board\" under Wine"},
        {L"Win32_ComputerSystem", L"TotalPhysicalMemory", "a 64-bit count, which WMI delivers as a string"},
    };
    for (const PropertyCase& row : cases) {
        const RawProperty raw = ReadRaw(row.className, row.propertyName);
        ASSERT_GE(raw.instances, 1u) << row.note;
        ASSERT_EQ(raw.type, VT_BSTR) << row.note;

        const std::wstring value = QueryOnFreshThread(row.className, row.propertyName);
        EXPECT_EQ(value, ExpectedText(raw)) << row.note;
        EXPECT_NE(value, L"-") << row.note;
        EXPECT_EQ(TrimWhitespace(value), value) << row.note;
    }
}

TEST(WmiQueryTest, TakesTheFirstOfSeveralInstances)
{
    const RawProperty raw = ReadRaw(L"Win32_PnPEntity", L"DeviceId");
    if (raw.instances < 2) {
        GTEST_SKIP() << "this system lists " << raw.instances << " Plug and Play devices";
    }
    ASSERT_EQ(raw.type, VT_BSTR);
    EXPECT_EQ(QueryOnFreshThread(L"Win32_PnPEntity", L"DeviceId"), ExpectedText(raw));
}

TEST(WmiQueryTest, ValuesOtherThanStringsAreMissing)
{
    struct TypedCase {
        const wchar_t* className;
        const wchar_t* propertyName;
        VARTYPE type; // as WMI delivers it
        const char* note;
    };
    const TypedCase cases[] = {
        {L"Win32_Processor", L"NumberOfCores", VT_I4, "a number"},
        {L"Win32_OperatingSystem", L"Primary", VT_BOOL, "a Boolean"},
        {L"Win32_SystemEnclosure", L"ChassisTypes", VT_ARRAY | VT_I4, "an array"},
        {L"Win32_BIOS", L"IdentificationCode", VT_NULL, "a string property that is null"},
    };
    for (const TypedCase& row : cases) {
        const RawProperty raw = ReadRaw(row.className, row.propertyName);
        ASSERT_GE(raw.instances, 1u) << row.note;
        ASSERT_TRUE(SUCCEEDED(raw.getResult)) << row.note;
        ASSERT_EQ(raw.type, row.type) << row.note;

        EXPECT_EQ(QueryOnFreshThread(row.className, row.propertyName), L"-") << row.note;
    }
}

TEST(WmiQueryTest, AClassWithoutInstancesIsMissing)
{
    // Wine builds Win32_CDROMDrive from the prefix's drive letters of type CD-ROM; a
    // prefix without one (as a new one is) has no instance of the class.
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_CDROM) {
            GTEST_SKIP() << "drive " << static_cast<char>(letter) << ": is a CD-ROM drive";
        }
    }
    const RawProperty raw = ReadRaw(L"Win32_CDROMDrive", L"Name");
    ASSERT_TRUE(SUCCEEDED(raw.queryResult));
    ASSERT_EQ(raw.instances, 0u);

    EXPECT_EQ(QueryOnFreshThread(L"Win32_CDROMDrive", L"Name"), L"-");
}

TEST(WmiQueryTest, AFailedStepIsMissing)
{
    // Win32_SID answers only a query that names one SID: the query itself fails.
    EXPECT_TRUE(FAILED(ReadRaw(L"Win32_SID", L"SID").queryResult));
    EXPECT_EQ(QueryOnFreshThread(L"Win32_SID", L"SID"), L"-");

    // An instance without the property: Get fails.
    const RawProperty unknownProperty = ReadRaw(L"Win32_ComputerSystem", L"NoSuchProperty");
    ASSERT_GE(unknownProperty.instances, 1u);
    EXPECT_TRUE(FAILED(unknownProperty.getResult));
    EXPECT_EQ(QueryOnFreshThread(L"Win32_ComputerSystem", L"NoSuchProperty"), L"-");

    // An unknown class: the query fails or (Wine) delivers nothing.
    EXPECT_EQ(QueryOnFreshThread(L"Win32_NoSuchClass", L"Name"), L"-");
}

// A thread already in an apartment keeps it, one initialisation deep: joining again
// counts up, and two departures leave it without COM (the other model can be entered
// then). A single-threaded apartment cannot join the multithreaded one for the query.
TEST(WmiQueryTest, AnApartmentOfTheCallerIsLeftAsItWas)
{
    struct Case {
        const char* name;
        DWORD model;
        DWORD otherModel;
        bool answers;
    };
    const Case cases[] = {
        {"single-threaded", COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED, false},
        {"multithreaded", COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Observed {
            std::wstring value;
            HRESULT joinAgain = E_FAIL;
            HRESULT afterLeaving = E_FAIL;
        };
        const Observed observed = OnFreshThread([&c] {
            Observed seen;
            if (CoInitializeEx(nullptr, c.model) != S_OK) {
                return seen;
            }
            seen.value = QueryWmiProperty(L"Win32_Processor", L"Name");
            seen.joinAgain = CoInitializeEx(nullptr, c.model);
            CoUninitialize();
            CoUninitialize();
            seen.afterLeaving = CoInitializeEx(nullptr, c.otherModel);
            if (SUCCEEDED(seen.afterLeaving)) {
                CoUninitialize();
            }
            return seen;
        });
        if (c.answers) {
            EXPECT_NE(observed.value, L"-");
            EXPECT_FALSE(observed.value.empty());
        } else {
            EXPECT_EQ(observed.value, L"-");
        }
        EXPECT_EQ(observed.joinAgain, S_FALSE);
        EXPECT_EQ(observed.afterLeaving, S_OK);
    }
}

TEST(WmiQueryTest, AThreadWithoutComIsWithoutComAgain)
{
    struct Observed {
        std::wstring first;
        std::wstring second;
        HRESULT afterwards = E_FAIL;
    };
    const Observed observed = OnFreshThread([] {
        Observed seen;
        seen.first = QueryWmiProperty(L"Win32_Processor", L"Name");
        seen.second = QueryWmiProperty(L"Win32_ComputerSystem", L"Manufacturer");
        // A single-threaded apartment cannot be entered while the thread is still in the
        // multithreaded one: S_OK shows that the queries left it.
        seen.afterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(seen.afterwards)) {
            CoUninitialize();
        }
        return seen;
    });
    EXPECT_NE(observed.first, L"-");
    EXPECT_NE(observed.second, L"-");
    EXPECT_EQ(observed.afterwards, S_OK);
}

TaskMemorySpy g_mallocSpy;

// Fails each task-memory allocation of one query in turn. Four of them are the query's
// own strings (namespace path, query text, query language, property name): each time
// one of those fails, E_OUTOFMEMORY leaves the query, and in every run the strings
// allocated so far are freed and the thread is without COM again afterwards.
TEST(WmiQueryTest, AStringThatCannotBeAllocatedRaisesOutOfMemory)
{
    // Freed strings would otherwise wait in the OLE Automation cache, and later strings
    // would come from there without an allocation to fail.
    const auto disableStringCache = reinterpret_cast<void(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SetOaNoCache")));
    if (disableStringCache == nullptr) {
        GTEST_SKIP() << "oleaut32 has no SetOaNoCache; its string cache stays on";
    }
    disableStringCache();
    // The provider's first query in a process sets up state that later queries reuse.
    ASSERT_NE(QueryOnFreshThread(L"Win32_Processor", L"Name"), L"-");

    const TaskMemorySpyRegistration registration(g_mallocSpy);
    ASSERT_TRUE(registration.Registered());

    struct Run {
        TaskMemorySpy::Observation spy;
        bool raised = false;
        HRESULT error = S_OK;
        std::wstring value;
        HRESULT comAfterwards = E_FAIL;
    };
    int raisedRuns = 0;
    constexpr ULONG kMostAllocations = 200;
    ULONG failAt = 1;
    for (; failAt <= kMostAllocations; ++failAt) {
        const Run run = OnFreshThread([failAt] {
            Run observed;
            g_mallocSpy.Arm(failAt);
            try {
                observed.value = QueryWmiProperty(L"Win32_Processor", L"Name");
            } catch (const wil::ResultException& failure) {
                observed.raised = true;
                observed.error = failure.GetErrorCode();
            }
            observed.spy = g_mallocSpy.Disarm();
            observed.comAfterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            if (SUCCEEDED(observed.comAfterwards)) {
                CoUninitialize();
            }
            return observed;
        });
        if (!run.spy.failed) {
            // The query made fewer allocations than this: every one has been tried.
            EXPECT_EQ(run.value, QueryOnFreshThread(L"Win32_Processor", L"Name"));
            break;
        }
        if (run.raised) {
            ++raisedRuns;
            EXPECT_EQ(run.error, E_OUTOFMEMORY) << "allocation " << failAt;
        } else {
            EXPECT_FALSE(run.value.empty()) << "allocation " << failAt;
        }
        EXPECT_EQ(run.spy.Live(), 0u) << "allocation " << failAt << " left task memory behind";
        EXPECT_EQ(run.comAfterwards, S_OK) << "allocation " << failAt << " left COM joined";
    }
    EXPECT_LE(failAt, kMostAllocations);
    EXPECT_EQ(raisedRuns, 4);
}

} // namespace
