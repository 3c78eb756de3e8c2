// The resources every Windows build of the program carries, embedded here the
// same way (cmake/SerindoWindowsApp.cmake): the version information agrees
// with the program's own version, and the manifest is in place and in force.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/text.h"
#include "shared/const_data.h"
#include "shared/version.h"

using serindo::platform::win32::to_utf8;

namespace {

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
  std::wstring key = std::wstring(L"\\StringFileInfo\\041204B0\\") + name;
  if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
    return "<missing>";
  return to_utf8(std::wstring(value, length - 1));
}

}  // namespace

TEST(AppResources, VersionInformationIsTheProgramsOwn) {
  EXPECT_EQ(version_string(L"ProductVersion"), serindo::cMY_VERSION_TEXT);
  EXPECT_EQ(version_string(L"FileVersion"), serindo::cMY_VERSION_TEXT);
  EXPECT_EQ(version_string(L"FileDescription"), serindo::cAPP_TITLE);
  EXPECT_EQ(version_string(L"OriginalFilename"), "serindo-ocr.exe");
}

TEST(AppResources, ManifestIsEmbeddedAndInForce) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_TRUE(found) << "no application manifest";
  HGLOBAL loaded = LoadResource(nullptr, found);
  ASSERT_TRUE(loaded);
  std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find(R"(level="requireAdministrator")"), std::string::npos);
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
  // The loader read it: the process code page is UTF-8.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}
