#pragma once

#include <string>
#include <string_view>

// Whether the running program is a copy installed into the system, whose
// files the package manager owns and replaces: such a copy never replaces
// itself.
namespace quorsa::platform {

// The file the install rules put beside the installed program.
inline constexpr std::string_view kInstalledCopyMarker = "installed-copy";

// True when `programDirectory` holds the installer's marker, or dpkg lists
// `programPath` (after following links) among a package's files.
bool isInstalledCopy(const std::string& programDirectory, const std::string& programPath);

// True when a package's file list in `dpkgInfoDirectory` names `path` (an
// absolute path under /usr, outside /usr/local, where dpkg installs).
bool ownedByDpkg(const std::string& path,
                 const std::string& dpkgInfoDirectory = "/var/lib/dpkg/info");

// The running executable's path; empty where the platform cannot tell.
std::string programPath();

}  // namespace quorsa::platform
