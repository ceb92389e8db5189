// What lumora.exe carries besides its code: the icon, the loading page, the manifest and
// the version block, all in language 1033, and its image kind.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "loading_page_bytes.h"
#include "resources/resource_ids.h"

namespace {

constexpr WORD kLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

class Executable : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_module
            = LoadLibraryExW(LUMORA_EXECUTABLE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite()
    {
        if (s_module != nullptr) {
            FreeLibrary(s_module);
            s_module = nullptr;
        }
    }
    void SetUp() override { ASSERT_NE(s_module, nullptr) << "cannot open " << LUMORA_EXECUTABLE; }

    // The bytes of one resource in language 1033, empty when there is none.
    static std::string_view Resource(LPCWSTR type, LPCWSTR name)
    {
        const HRSRC resource = FindResourceExW(s_module, type, name, kLanguage);
        if (resource == nullptr) {
            return {};
        }
        const HGLOBAL data = LoadResource(s_module, resource);
        return {static_cast<const char*>(LockResource(data)), SizeofResource(s_module, resource)};
    }

    static HMODULE s_module;
};

HMODULE Executable::s_module = nullptr;

TEST_F(Executable, IconGroupHoldsOneImageOf32By32At32Bits)
{
    const std::string_view group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_LUMORA));
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + sizeof(IconGroupEntry));
    IconGroupHeader header{};
    std::memcpy(&header, group.data(), sizeof header);
    EXPECT_EQ(header.type, 1);
    ASSERT_EQ(header.count, 1);
    IconGroupEntry entry{};
    std::memcpy(&entry, group.data() + sizeof header, sizeof entry);
    EXPECT_EQ(entry.width, 32);
    EXPECT_EQ(entry.height, 32);
    EXPECT_EQ(entry.bitCount, 32);

    const std::string_view image = Resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytesInResource);
    BITMAPINFOHEADER bitmap{};
    ASSERT_GE(image.size(), sizeof bitmap);
    std::memcpy(&bitmap, image.data(), sizeof bitmap);
    EXPECT_EQ(bitmap.biWidth, 32);
    EXPECT_EQ(bitmap.biHeight, 64);
    EXPECT_EQ(bitmap.biBitCount, 32);
}

TEST_F(Executable, LoadingPageIsTheGeneratedPageByteForByte)
{
    ASSERT_NE(FindResourceExW(s_module, RT_RCDATA, MAKEINTRESOURCEW(IDR_LOADING_PAGE), kLanguage), nullptr);
    EXPECT_EQ(Resource(RT_RCDATA, MAKEINTRESOURCEW(IDR_LOADING_PAGE)), kLoadingPageBytes);
}

TEST_F(Executable, ManifestRunsAsInvokerOnTheSegmentHeapWithoutDpiAwareness)
{
    const std::string manifest(Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find(R"(uiAccess="false")"), std::string::npos);
    EXPECT_NE(manifest.find(
                  R"(<heapType xmlns="http://schemas.microsoft.com/SMI/2020/WindowsSettings">SegmentHeap</heapType>)"),
        std::string::npos);
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

TEST_F(Executable, VersionBlockCarriesTheProjectVersion)
{
    const std::string_view block = Resource(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
    ASSERT_FALSE(block.empty());
    // VerQueryValueW wants a writable copy of the block.
    std::vector<char> copy(block.begin(), block.end());
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&info), &size));
    ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    constexpr DWORD kMostSignificant = MAKELONG(LUMORA_VERSION_MINOR, LUMORA_VERSION_MAJOR);
    constexpr DWORD kLeastSignificant = MAKELONG(LUMORA_VERSION_TWEAK, LUMORA_VERSION_PATCH);
    EXPECT_EQ(info->dwFileVersionMS, kMostSignificant);
    EXPECT_EQ(info->dwFileVersionLS, kLeastSignificant);
    EXPECT_EQ(info->dwProductVersionMS, kMostSignificant);
    EXPECT_EQ(info->dwProductVersionLS, kLeastSignificant);
}

TEST(ExecutableImage, IsA64BitGuiProgram)
{
    std::ifstream file(LUMORA_EXECUTABLE, std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << LUMORA_EXECUTABLE;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    IMAGE_DOS_HEADER dos{};
    ASSERT_GE(bytes.size(), sizeof dos);
    std::memcpy(&dos, bytes.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    IMAGE_NT_HEADERS64 nt{};
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof nt);
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

} // namespace
