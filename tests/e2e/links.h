// Symbolic links on the test drives, as a worm lays them on a stick to lead
// the program off it. Shared by the end-to-end and the platform tests; only
// <windows.h> is needed.
//
// Under Wine the link is a Linux symbolic link, made and removed by ln and
// rm, run by /bin/sh started through the \\?\unix namespace: Wine's
// CreateSymbolicLinkW makes nothing, and DeleteFileW on a link to a file
// deletes the file it leads to. On Windows, CreateSymbolicLinkW.
#pragma once

#include <string>

namespace rs::e2e {

// True when the tests run under Wine.
bool UnderWine();

// Makes `link` (a DOS path that does not exist yet) a symbolic link to the
// existing folder or file `target`, and waits until the link answers; false
// when it could not be made.
bool MakeLinkToFolder(const std::wstring& link, const std::wstring& target);
bool MakeLinkToFile(const std::wstring& link, const std::wstring& target);

// Removes the link itself, never what it leads to; true once nothing is at
// `link` (also when nothing was there).
bool RemoveLink(const std::wstring& link);

} // namespace rs::e2e
