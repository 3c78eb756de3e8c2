// The resources every Windows build of the program carries, embedded here the
// same way (cmake/SerindoWindowsApp.cmake): the version information agrees
// with the program's own version, and the manifest is in place and in force.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win32_text.h"
#include "shared/const_data.h"
#include "shared/version.h"

using serindo::platform::win32::to_utf8;

namespace {

// Reads the resources of the running test executable and compares them with the program's
// constants and the expected languages, icon sizes and manifest settings. Version strings are
// looked up in a copy of the version block read from the executable's file, while the icon group
// and the manifest are read from the loaded module. A failed version lookup returns a text in
// angle brackets, so the comparison fails with a message that tells which step went wrong.
std::string version_string(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return "<no version information>";
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return "<unreadable version information>";
  wchar_t* value = nullptr;
  UINT length = 0;
  // The key names the string table by language and code page in hex: 0412 is Korean and 04B0 is
  // 1200, UTF-16.
  std::wstring key = std::wstring(L"\\StringFileInfo\\041204B0\\") + name;
  if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
    return "<missing>";
  // For strings the length counts characters with the terminating null, so "1.2" gives 4 and 3 are
  // copied. The zero check above keeps length - 1 from wrapping around. The value points into
  // data, so it is copied before data goes.
  return to_utf8(std::wstring(value, length - 1));
}

}  // namespace

TEST(AppResources, VersionInformationIsTheProgramsOwn) {
  EXPECT_EQ(version_string(L"ProductVersion"), serindo::cMY_VERSION_TEXT);
  EXPECT_EQ(version_string(L"FileVersion"), serindo::cMY_VERSION_TEXT);
  EXPECT_EQ(version_string(L"FileDescription"), serindo::cAPP_TITLE);
  EXPECT_EQ(version_string(L"ProductName"), serindo::cAPP_TITLE);
  EXPECT_EQ(version_string(L"CompanyName"), SERINDO_COMPANY_NAME);
  EXPECT_EQ(version_string(L"LegalCopyright"), SERINDO_LEGAL_COPYRIGHT);
  EXPECT_EQ(version_string(L"OriginalFilename"), "serindo-ocr.exe");
}

// Every language a resource is stored in.
std::vector<WORD> languages_of(const wchar_t* type, const wchar_t* name) {
  std::vector<WORD> found;
  // The callback must be a plain function pointer, so the lambda captures nothing and gets the
  // vector through the last parameter. A resource that does not exist leaves the vector empty.
  EnumResourceLanguagesW(
      nullptr, type, name,
      [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) -> BOOL {
        reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&found));
  return found;
}

constexpr WORD kKorean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);  // 0x0412

TEST(AppResources, VersionInformationIsKorean) {
  EXPECT_EQ(languages_of(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO)), std::vector<WORD>{kKorean});
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  std::string data(GetFileVersionInfoSizeW(path, &ignored), '\0');
  ASSERT_FALSE(data.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(data.size()), data.data()));
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(
      VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // Here the length is in bytes, not characters: 4 is exactly one pair of language and code page.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], kKorean);
  EXPECT_EQ(translation[1], 1200);  // UTF-16
}

#pragma pack(push, 2)
// Laid over the raw resource bytes, so the layout must match exactly. The fields take 4 + 4 + 4 +
// 2 = 14 bytes; without the packing the size would be 16 and every entry after the first would be
// misread.
struct IconDirEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
struct IconDir {
  WORD reserved, type, count;
  IconDirEntry entries[1];
};
#pragma pack(pop)

TEST(AppResources, TheIconGroupHoldsEverySizeExplorerAsksFor) {
  EXPECT_EQ(languages_of(RT_GROUP_ICON, L"APPICON"), std::vector<WORD>{kKorean});
  HRSRC found = FindResourceW(nullptr, L"APPICON", RT_GROUP_ICON);
  ASSERT_TRUE(found) << "no icon group";
  const auto* dir = static_cast<const IconDir*>(LockResource(LoadResource(nullptr, found)));
  ASSERT_TRUE(dir);
  std::vector<int> sizes;
  for (WORD i = 0; i < dir->count; ++i) {
    const IconDirEntry& e = dir->entries[i];
    EXPECT_EQ(e.width, e.height);
    EXPECT_EQ(e.bits, 32);
    // The width is a single byte, which cannot hold 256; the icon format stores that size as 0.
    sizes.push_back(e.width == 0 ? 256 : e.width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  // The system can make icons of it at the sizes of the title bar and of Explorer.
  for (int size : {16, 32, 48, 256}) {
    // Loaded without LR_SHARED, so each icon belongs to the test and must be destroyed.
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"APPICON", IMAGE_ICON, size, size, 0));
    EXPECT_TRUE(icon) << size;
    if (icon) DestroyIcon(icon);
  }
}

TEST(AppResources, ManifestIsEmbeddedAndInForce) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_TRUE(found) << "no application manifest";
  HGLOBAL loaded = LoadResource(nullptr, found);
  ASSERT_TRUE(loaded);
  // The resource is raw bytes with no promised terminating null, so its size must be given.
  std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find(R"(level="requireAdministrator")"), std::string::npos);
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
  // The loader read it: the process code page is UTF-8.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}
