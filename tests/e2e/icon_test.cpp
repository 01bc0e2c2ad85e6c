// The program's icon carries an image of its own for every size Windows
// asks for, from the tray at 100 % to Explorer's largest view, and the
// version resource names its copyright.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace rs::e2e {
namespace {

// The width and height an RT_ICON image holds: a PNG's header, or the
// bitmap's (whose height counts the mask too).
bool ImageSize(const BYTE* data, DWORD size, int& width, int& height) {
    static const BYTE png[] = {0x89, 'P', 'N', 'G'};
    if (size >= 24 && std::equal(png, png + 4, data)) {
        width = (data[16] << 24) | (data[17] << 16) | (data[18] << 8) | data[19];
        height = (data[20] << 24) | (data[21] << 16) | (data[22] << 8) | data[23];
        return true;
    }
    if (size < sizeof(BITMAPINFOHEADER)) return false;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(data);
    width = header->biWidth;
    height = header->biHeight / 2;
    return true;
}

TEST(Icon, CarriesEachSizeAsItsOwnImage) {
    const HMODULE exe = ::LoadLibraryExW(Wide(ProgramFile()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    const HRSRC group = ::FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    auto* directory = static_cast<BYTE*>(::LockResource(::LoadResource(exe, group)));
    ASSERT_NE(directory, nullptr);
    for (const int wanted : {16, 20, 24, 32, 40, 48, 64, 256}) {
        const int id = ::LookupIconIdFromDirectoryEx(directory, TRUE, wanted, wanted, LR_DEFAULTCOLOR);
        ASSERT_GT(id, 0) << wanted;
        const HRSRC image = ::FindResourceW(exe, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); // RT_ICON
        ASSERT_NE(image, nullptr) << wanted;
        int width = 0, height = 0;
        ASSERT_TRUE(ImageSize(static_cast<const BYTE*>(::LockResource(::LoadResource(exe, image))),
                              ::SizeofResource(exe, image), width, height))
            << wanted;
        EXPECT_EQ(width, wanted) << "the " << wanted << "-pixel icon is stretched from another size";
        EXPECT_EQ(height, wanted);
    }
    ::FreeLibrary(exe);
}

TEST(Icon, TheVersionResourceNamesTheCopyright) {
    const std::wstring file = Wide(ProgramFile());
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, info.data()));
    wchar_t* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\LegalCopyright",
                                 reinterpret_cast<void**>(&value), &length));
    ASSERT_GT(length, 0u);
    EXPECT_NE(std::wstring(value).find(L"Quillmere"), std::wstring::npos);
}

} // namespace
} // namespace rs::e2e
