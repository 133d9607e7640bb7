// The device configuration files the content tests read, kept beside them.
#pragma once

#include <filesystem>
#include <string>

namespace plindar::test {

// The path of fixtures/xml/<name>, wherever the build runs the test from.
inline std::string XmlFixturePath(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / "xml" / name).string();
}

}  // namespace plindar::test
