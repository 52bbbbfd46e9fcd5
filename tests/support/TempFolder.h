#pragma once
// A new, empty folder of a test's own, removed with all it holds when the
// object goes. mkdtemp makes it, so only its owner may enter it and no other
// run can be given the same one.

#include <filesystem>
#include <string>

namespace testsupport {

class TempFolder {
public:
    // "veldoran-<name>-XXXXXX" in `parent`, or in the temporary folder (TMPDIR,
    // else /tmp) when `parent` is empty. Throws std::runtime_error with the
    // reason when the folder cannot be made.
    explicit TempFolder(const std::string& name, const std::filesystem::path& parent = {});
    // The same without the exception: path() is empty and `problem` says why.
    TempFolder(const std::string& name, const std::filesystem::path& parent, std::string& problem);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` in the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace testsupport
