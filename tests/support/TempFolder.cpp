/*
 * Makes a uniquely named folder and removes it in the destructor. Both constructors rely on
 * makeFolder and differ in how they pass on its failure text.
 */
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace testsupport {
namespace {

// The new folder, or an empty path with `problem` set.
std::filesystem::path makeFolder(const std::string& name, const std::filesystem::path& parent, std::string& problem)
{
    std::filesystem::path base = parent;
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = (base / ("veldoran-" + name + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        problem = "cannot make a temporary folder " + pattern + ": " + std::strerror(errno);
        return {};
    }
    return pattern;
}

} // namespace

TempFolder::TempFolder(const std::string& name, const std::filesystem::path& parent)
{
    std::string problem;
    path_ = makeFolder(name, parent, problem);
    if (path_.empty())
        throw std::runtime_error(problem);
}

TempFolder::TempFolder(const std::string& name, const std::filesystem::path& parent, std::string& problem)
    : path_(makeFolder(name, parent, problem))
{
}

TempFolder::~TempFolder()
{
    // An empty path means that no folder was made, so there is nothing to remove.
    if (path_.empty())
        return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace testsupport
