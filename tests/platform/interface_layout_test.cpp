// The browser interfaces as declared here against the runtime's published binary
// interface: every identifier, and the vtable slot of every method that the shell or
// a test double of the runtime calls or implements.
#include <WebView2.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "webview2_abi_table.h"

namespace {

struct PublishedInterface {
    std::string iid;
    std::string base;
    std::vector<std::string> methods; // in vtable order, after the base's
};

// name<TAB>iid<TAB>base<TAB>method... per line; '#' starts a comment line.
std::map<std::string, PublishedInterface> ReadPublishedTable()
{
    std::map<std::string, PublishedInterface> table;
    std::istringstream lines(kWebView2AbiTable);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) {
            fields.push_back(cell);
        }
        if (fields.size() < 3) {
            ADD_FAILURE() << "malformed line: " << line;
            continue;
        }
        table[fields[0]] = {fields[1], fields[2], {fields.begin() + 3, fields.end()}};
    }
    return table;
}

// The number of slots an interface's methods start after: IUnknown's three plus every
// base's methods.
std::size_t FirstOwnSlot(const std::map<std::string, PublishedInterface>& table, const std::string& name)
{
    const PublishedInterface& entry = table.at(name);
    if (entry.base == "IUnknown") {
        return 3;
    }
    return FirstOwnSlot(table, entry.base) + table.at(entry.base).methods.size();
}

std::size_t PublishedSlot(
    const std::map<std::string, PublishedInterface>& table, const std::string& interfaceName, const std::string& method)
{
    const PublishedInterface& entry = table.at(interfaceName);
    for (std::size_t i = 0; i < entry.methods.size(); ++i) {
        if (entry.methods[i] == method) {
            return FirstOwnSlot(table, interfaceName) + i;
        }
    }
    return entry.base == "IUnknown" ? SIZE_MAX : PublishedSlot(table, entry.base, method);
}

// On this ABI a pointer to a virtual member function holds 1 + the byte offset of its
// vtable entry; anything else (a non-virtual function) is an address, which is even.
template <typename Method>
std::size_t DeclaredSlot(Method method)
{
    static_assert(sizeof(Method) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t raw[2];
    std::memcpy(raw, &method, sizeof raw);
    if ((raw[0] & 1) == 0 || raw[1] != 0) {
        return SIZE_MAX;
    }
    return (raw[0] - 1) / sizeof(void*);
}

std::string Text(const GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
        static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
        guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

struct DeclaredMethod {
    const char* interfaceName;
    const char* method;
    std::size_t slot;
};

#define WEBVIEW2_METHOD(interfaceName, method)                                                                         \
    DeclaredMethod                                                                                                     \
    {                                                                                                                  \
#interfaceName, #method, DeclaredSlot(&interfaceName::method)                                                  \
    }

TEST(InterfaceLayout, IdentifiersAreTheRuntimes)
{
    const auto table = ReadPublishedTable();
    const std::pair<const char*, GUID> declared[] = {
        {"ICoreWebView2Environment", __uuidof(ICoreWebView2Environment)},
        {"ICoreWebView2Controller", __uuidof(ICoreWebView2Controller)},
        {"ICoreWebView2", __uuidof(ICoreWebView2)},
        {"ICoreWebView2Settings", __uuidof(ICoreWebView2Settings)},
        {"ICoreWebView2Settings2", __uuidof(ICoreWebView2Settings2)},
        {"ICoreWebView2HttpRequestHeaders", __uuidof(ICoreWebView2HttpRequestHeaders)},
        {"ICoreWebView2WebResourceRequest", __uuidof(ICoreWebView2WebResourceRequest)},
        {"ICoreWebView2WebResourceRequestedEventArgs", __uuidof(ICoreWebView2WebResourceRequestedEventArgs)},
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
            __uuidof(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
            __uuidof(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)},
        {"ICoreWebView2DocumentTitleChangedEventHandler", __uuidof(ICoreWebView2DocumentTitleChangedEventHandler)},
        {"ICoreWebView2WebResourceRequestedEventHandler", __uuidof(ICoreWebView2WebResourceRequestedEventHandler)},
        {"ICoreWebView2EnvironmentOptions", __uuidof(ICoreWebView2EnvironmentOptions)},
        {"ICoreWebView2Settings3", __uuidof(ICoreWebView2Settings3)},
        {"ICoreWebView2FocusChangedEventHandler", __uuidof(ICoreWebView2FocusChangedEventHandler)},
        {"ICoreWebView2MoveFocusRequestedEventHandler", __uuidof(ICoreWebView2MoveFocusRequestedEventHandler)},
        {"ICoreWebView2MoveFocusRequestedEventArgs", __uuidof(ICoreWebView2MoveFocusRequestedEventArgs)},
    };
    EXPECT_EQ(std::size(declared), table.size()) << "every published interface is declared";
    for (const auto& [name, iid] : declared) {
        ASSERT_EQ(table.count(name), 1u) << name;
        EXPECT_EQ(Text(iid), table.at(name).iid) << name;
    }
    // The plain identifiers are the same values.
    EXPECT_TRUE(IsEqualIID(IID_ICoreWebView2, __uuidof(ICoreWebView2)));
    EXPECT_TRUE(IsEqualIID(IID_ICoreWebView2Settings2, __uuidof(ICoreWebView2Settings2)));
}

TEST(InterfaceLayout, EveryMethodInUseIsInTheRuntimesSlot)
{
    const auto table = ReadPublishedTable();
    const DeclaredMethod declared[] = {
        WEBVIEW2_METHOD(ICoreWebView2Environment, CreateCoreWebView2Controller),
        WEBVIEW2_METHOD(ICoreWebView2Controller, get_Bounds),
        WEBVIEW2_METHOD(ICoreWebView2Controller, put_Bounds),
        WEBVIEW2_METHOD(ICoreWebView2Controller, MoveFocus),
        WEBVIEW2_METHOD(ICoreWebView2Controller, add_MoveFocusRequested),
        WEBVIEW2_METHOD(ICoreWebView2Controller, remove_MoveFocusRequested),
        WEBVIEW2_METHOD(ICoreWebView2Controller, add_GotFocus),
        WEBVIEW2_METHOD(ICoreWebView2Controller, remove_GotFocus),
        WEBVIEW2_METHOD(ICoreWebView2Controller, add_LostFocus),
        WEBVIEW2_METHOD(ICoreWebView2Controller, remove_LostFocus),
        WEBVIEW2_METHOD(ICoreWebView2Controller, Close),
        WEBVIEW2_METHOD(ICoreWebView2Controller, get_CoreWebView2),
        WEBVIEW2_METHOD(ICoreWebView2, get_Settings),
        WEBVIEW2_METHOD(ICoreWebView2, get_Source),
        WEBVIEW2_METHOD(ICoreWebView2, Navigate),
        WEBVIEW2_METHOD(ICoreWebView2, NavigateToString),
        WEBVIEW2_METHOD(ICoreWebView2, add_DocumentTitleChanged),
        WEBVIEW2_METHOD(ICoreWebView2, remove_DocumentTitleChanged),
        WEBVIEW2_METHOD(ICoreWebView2, get_DocumentTitle),
        WEBVIEW2_METHOD(ICoreWebView2, add_WebResourceRequested),
        WEBVIEW2_METHOD(ICoreWebView2, remove_WebResourceRequested),
        WEBVIEW2_METHOD(ICoreWebView2, AddWebResourceRequestedFilter),
        WEBVIEW2_METHOD(ICoreWebView2, RemoveWebResourceRequestedFilter),
        WEBVIEW2_METHOD(ICoreWebView2Settings, get_IsScriptEnabled),
        WEBVIEW2_METHOD(ICoreWebView2Settings, put_IsScriptEnabled),
        WEBVIEW2_METHOD(ICoreWebView2Settings2, get_UserAgent),
        WEBVIEW2_METHOD(ICoreWebView2Settings2, put_UserAgent),
        WEBVIEW2_METHOD(ICoreWebView2Settings3, get_AreBrowserAcceleratorKeysEnabled),
        WEBVIEW2_METHOD(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled),
        WEBVIEW2_METHOD(ICoreWebView2HttpRequestHeaders, GetHeader),
        WEBVIEW2_METHOD(ICoreWebView2HttpRequestHeaders, Contains),
        WEBVIEW2_METHOD(ICoreWebView2HttpRequestHeaders, SetHeader),
        WEBVIEW2_METHOD(ICoreWebView2HttpRequestHeaders, RemoveHeader),
        WEBVIEW2_METHOD(ICoreWebView2WebResourceRequest, get_Uri),
        WEBVIEW2_METHOD(ICoreWebView2WebResourceRequest, get_Method),
        WEBVIEW2_METHOD(ICoreWebView2WebResourceRequest, get_Headers),
        WEBVIEW2_METHOD(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
        WEBVIEW2_METHOD(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext),
        WEBVIEW2_METHOD(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke),
        WEBVIEW2_METHOD(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke),
        WEBVIEW2_METHOD(ICoreWebView2DocumentTitleChangedEventHandler, Invoke),
        WEBVIEW2_METHOD(ICoreWebView2WebResourceRequestedEventHandler, Invoke),
        WEBVIEW2_METHOD(ICoreWebView2FocusChangedEventHandler, Invoke),
        WEBVIEW2_METHOD(ICoreWebView2MoveFocusRequestedEventHandler, Invoke),
        WEBVIEW2_METHOD(ICoreWebView2MoveFocusRequestedEventArgs, get_Reason),
        WEBVIEW2_METHOD(ICoreWebView2MoveFocusRequestedEventArgs, get_Handled),
        WEBVIEW2_METHOD(ICoreWebView2MoveFocusRequestedEventArgs, put_Handled),
    };
    for (const DeclaredMethod& m : declared) {
        ASSERT_EQ(table.count(m.interfaceName), 1u) << m.interfaceName;
        EXPECT_EQ(m.slot, PublishedSlot(table, m.interfaceName, m.method)) << m.interfaceName << "::" << m.method;
    }
    // Two slots known independently of the table: where a slip in the order shows first.
    EXPECT_EQ(DeclaredSlot(&ICoreWebView2::add_DocumentTitleChanged), 46u);
    EXPECT_EQ(DeclaredSlot(&ICoreWebView2Settings2::put_UserAgent), 22u);
}

} // namespace
