// Seeding a program folder with the shipped resources: each file copied whole
// (through a temporary file and a rename) or not at all, and a copy a full disk
// once left empty or unreadable repaired at the next start.
#pragma once

#include <string>
#include <vector>

namespace plindar {

// The operator's own data among the shipped resources: once copied it is theirs,
// so a broken copy is reported, never replaced by the shipped one.
inline constexpr const char* kOperatorDataResource = "IniTemplate/Config.ini";

// Copies every file of the shipped resources `names` (files or folders under
// `shipped`) that `folder` lacks, or holds empty or unreadable, from `shipped`.
// Copies of kOperatorDataResource that are unreadable, or empty while the shipped
// one is not, are left alone and reported. Every failure and report is added to `problems` as a
// line for the operator naming the file and the cause.
void SeedResources(const std::string& shipped, const std::string& folder,
                   const std::vector<std::string>& names, std::vector<std::string>* problems);

}  // namespace plindar
