// The two file questions: whether a path names a file, and a whole file's bytes, also
// while its writer holds it open.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "text/win32_files.h"

namespace {

// A new folder under the temporary folder, removed with what the test put there.
class ScratchFolder {
public:
    ScratchFolder()
    {
        wchar_t temporary[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temporary);
        m_path = std::wstring(temporary) + L"lumora-files-test-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        DeleteFileW(File().c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    const std::wstring& Path() const { return m_path; }
    std::wstring File() const { return m_path + L"\\file.bin"; }

private:
    std::wstring m_path;
};

using Handle = std::unique_ptr<void, decltype(&CloseHandle)>;

// The file, created and held open for writing, as a writer that appends holds it.
Handle Writer(const std::wstring& path)
{
    return Handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
        &CloseHandle);
}

bool Append(const Handle& writer, const std::string& bytes)
{
    DWORD written = 0;
    return WriteFile(writer.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size();
}

TEST(IsFile, OnlyAFileThatIsThere)
{
    const ScratchFolder folder;
    EXPECT_FALSE(IsFile(folder.File()));
    EXPECT_FALSE(IsFile(folder.Path()));
    {
        const Handle writer = Writer(folder.File());
        ASSERT_NE(writer.get(), INVALID_HANDLE_VALUE);
    }
    EXPECT_TRUE(IsFile(folder.File()));
}

TEST(ReadWholeFile, EveryByteAsWrittenAlsoWhileItsWriterHoldsIt)
{
    const ScratchFolder folder;
    EXPECT_EQ(ReadWholeFile(folder.File()), std::nullopt);

    const Handle writer = Writer(folder.File());
    ASSERT_NE(writer.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadWholeFile(folder.File()), std::optional<std::string>(""));
    // More than one read's buffer, with a NUL and line ends of both kinds.
    std::string bytes = std::string("a\0b\r\nc\n", 7) + std::string(70'000, 'x');
    ASSERT_TRUE(Append(writer, bytes));
    EXPECT_EQ(ReadWholeFile(folder.File()), std::optional<std::string>(bytes));
    ASSERT_TRUE(Append(writer, "tail"));
    EXPECT_EQ(ReadWholeFile(folder.File()), std::optional<std::string>(bytes + "tail"));
    EXPECT_EQ(ReadWholeFile(folder.Path()), std::nullopt);
}

} // namespace
