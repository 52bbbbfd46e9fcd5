// The class registry file.
//
// Format: UTF-8 text, one item per line.
//   [PATH]        starts a key, named by its full path ("CLSID\{...}\InprocServer32")
//   NAME=VALUE    a value of the key above it; the NAME "@" is the key's default value
//   # or ;        at the start of a line: a comment
//   blank lines are ignored, and so is a CR before a line's end.
// Escaping: in PATH, NAME and VALUE every control byte (below 0x20, and 0x7F) and
// '%' are written as %XX (two hex digits). In a NAME '=' is escaped too, and so is
// a leading '@', '[', '#' or ';', so a line's first byte tells its kind and the
// first '=' ends the name. Any byte string round-trips; backslashes stay as they
// are, so paths read naturally. A line that fits no form, a value before the first
// key, an empty name or a bad %XX makes the whole file unparseable: a file someone
// damaged is then refused rather than silently half-read and rewritten.
//
// Keys nest at most RegistryTree::kMaxDepth levels: a deeper key line makes
// the file unparseable, and a deeper key is never made, so every file written
// reads back. Reading is linear in the file's size, and so is the memory it
// takes (a key keeps its full path, and each of its parents theirs: at most
// the limit times the line's length).
//
// Keys are kept in a map under their upper-cased path (ASCII letters only fold),
// and every key's parents exist, so the keys below a key are exactly the entries
// whose upper-cased path starts with its own and a backslash, and those are
// contiguous in the map.

#include "platform/automation/ClassRegistry.h"

#include "platform/ascii/AsciiText.h"
#include "platform/automation/FileTrust.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace automation {
namespace {

// The path without empty components ("\A\\B\" is "A\B"); "" names no key.
std::string normalize(std::string_view key)
{
    std::string out;
    std::size_t pos = 0;
    while (pos <= key.size()) {
        std::size_t end = key.find('\\', pos);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > pos) {
            if (!out.empty())
                out += '\\';
            out.append(key.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

std::string_view lastComponent(std::string_view path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Keys is RegistryTree's map; deduced so these helpers need not name its private type.
template <class Keys>
auto* findKey(Keys& keys, std::string_view key)
{
    auto it = keys.find(ascii::upper(normalize(key)));
    return it == keys.end() ? nullptr : &it->second;
}

// Components of a normalized path.
std::size_t depthOf(std::string_view path)
{
    return path.empty() ? 0 : static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) + 1;
}

// Creates the key and its parents; a new key takes its parent's spelling of the
// path that they share. Null for the empty path and for one nested deeper than
// RegistryTree::kMaxDepth. The path is upper-cased once and each parent looked
// up by a view of it, so a key costs its depth times its length, not more.
template <class Keys>
auto* ensureKey(Keys& keys, std::string_view key)
{
    const std::string path = normalize(key);
    decltype(&keys.begin()->second) found = nullptr;
    if (depthOf(path) > RegistryTree::kMaxDepth)
        return found;
    const std::string upperPath = ascii::upper(path);
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find('\\', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view upper = std::string_view(upperPath).substr(0, end);
        auto it = keys.find(upper);
        if (it == keys.end()) {
            typename Keys::mapped_type created;
            created.name = found ? found->name + '\\' + path.substr(pos, end - pos) : path.substr(0, end);
            it = keys.emplace(std::string(upper), std::move(created)).first;
        }
        found = &it->second;
        pos = end + 1;
    }
    return found;
}

bool mustEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '%';
}

void appendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += ascii::hexDigit(c >> 4);
    out += ascii::hexDigit(c);
}

std::string escapeText(std::string_view text)
{
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (mustEscape(c))
            appendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

std::string escapeName(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool leading = i == 0 && (c == '@' || c == '[' || c == '#' || c == ';');
        if (mustEscape(c) || c == '=' || leading)
            appendEscaped(out, c);
        else
            out += name[i];
    }
    return out;
}

std::optional<std::string> unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = ascii::hexValue(text[i + 1]);
        const int lo = ascii::hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
    }
    return out;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { if (fd_ >= 0) ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

bool RegistryTree::keyExists(std::string_view key) const
{
    return findKey(keys_, key) != nullptr;
}

void RegistryTree::createKey(std::string_view key)
{
    ensureKey(keys_, key);
}

void RegistryTree::setValue(std::string_view key, std::string_view name, std::string_view value)
{
    Key* k = ensureKey(keys_, key);
    if (!k)
        return;
    for (auto& [existing, text] : k->values) {
        if (ascii::equalNoCase(existing, name)) {
            text = value;
            return;
        }
    }
    k->values.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> RegistryTree::value(std::string_view key, std::string_view name) const
{
    const Key* k = findKey(keys_, key);
    if (!k)
        return std::nullopt;
    for (const auto& [existing, text] : k->values)
        if (ascii::equalNoCase(existing, name))
            return text;
    return std::nullopt;
}

bool RegistryTree::deleteTree(std::string_view key)
{
    const std::string upper = ascii::upper(normalize(key));
    auto it = keys_.find(upper);
    if (upper.empty() || it == keys_.end())
        return false;
    keys_.erase(it);
    // Not from the key itself on: "A B" sorts between "A" and "A\B".
    const std::string below = upper + '\\';
    auto first = keys_.lower_bound(below);
    auto last = first;
    while (last != keys_.end() && last->first.starts_with(below))
        ++last;
    keys_.erase(first, last);
    return true;
}

std::vector<std::string> RegistryTree::subkeys(std::string_view key) const
{
    const std::string upper = ascii::upper(normalize(key));
    const std::string below = upper.empty() ? std::string() : upper + '\\';
    std::vector<std::string> names;
    for (auto it = keys_.lower_bound(below); it != keys_.end() && it->first.starts_with(below); ++it)
        if (it->first.find('\\', below.size()) == std::string::npos)
            names.emplace_back(lastComponent(it->second.name));
    return names;
}

std::string RegistryTree::serialize() const
{
    std::string out = "# Class registry of this user's VELDORAN servers; rewritten whole on every change.\n";
    for (const auto& [upper, key] : keys_) {
        out += "\n[" + escapeText(key.name) + "]\n";
        for (const auto& [name, text] : key.values)
            out += (name.empty() ? std::string("@") : escapeName(name)) + '=' + escapeText(text) + '\n';
    }
    return out;
}

std::optional<RegistryTree> RegistryTree::parse(std::string_view text, std::string* why)
{
    RegistryTree tree;
    Key* current = nullptr;
    // Each key's values by upper-cased name, so that a key of many values
    // reads in linear time.
    std::unordered_map<const Key*, std::unordered_map<std::string, std::size_t>> valueIndex;
    std::size_t number = 0;
    const auto refuse = [&](const std::string& reason) -> std::optional<RegistryTree> {
        if (why)
            *why = "line " + std::to_string(number) + ": " + reason;
        return std::nullopt;
    };
    while (!text.empty()) {
        const std::string_view line = ascii::takeLine(text);
        ++number;
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']')
                return refuse("a key line must end in \"]\"");
            const std::optional<std::string> path = unescape(line.substr(1, line.size() - 2));
            if (!path)
                return refuse("a bad %XX escape");
            const std::string normal = normalize(*path);
            if (normal.empty())
                return refuse("a key without a name");
            if (depthOf(normal) > kMaxDepth)
                return refuse("a key nested deeper than " + std::to_string(kMaxDepth) + " levels");
            current = ensureKey(tree.keys_, normal);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            return refuse("neither a key line nor a NAME=VALUE line");
        if (!current)
            return refuse("a value before the first key");
        const std::string_view rawName = line.substr(0, eq);
        const std::optional<std::string> name = rawName == "@" ? std::string() : unescape(rawName);
        const std::optional<std::string> value = unescape(line.substr(eq + 1));
        if (!name || !value)
            return refuse("a bad %XX escape");
        if (name->empty() && rawName != "@")
            return refuse("an empty value name");
        const auto [at, added] = valueIndex[current].try_emplace(ascii::upper(*name), current->values.size());
        if (added)
            current->values.emplace_back(*name, *value);
        else
            current->values[at->second].second = *value;
    }
    return tree;
}

std::string ClassRegistry::defaultPath()
{
    // An XDG_DATA_HOME that is empty or relative is to be ignored.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* user = ::getpwuid(::getuid());
            home = user && user->pw_dir ? user->pw_dir : "";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/veldoran/classes.reg";
}

ClassRegistry::ClassRegistry(std::string path) : path_(std::move(path)) {}

std::optional<RegistryTree> ClassRegistry::read(std::string* why) const
{
    const auto refuse = [&](const std::string& reason, debug::Priority priority) -> std::optional<RegistryTree> {
        debug::write("Class registry " + path_ + " " + reason + "\n", priority);
        if (why)
            *why = "the class registry " + path_ + " " + reason;
        return std::nullopt;
    };
    if (path_.empty()) {
        if (why)
            *why = "the class registry has no name";
        return std::nullopt;
    }
    // Checked as opened, then read from the same descriptor: what is parsed is
    // the file that was checked.
    const FileDescriptor fd(files::openRegularFile(path_, O_RDONLY));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return RegistryTree{};
        return refuse("cannot be read: " + files::ReadResult::describeError(errno), debug::Priority::Debug);
    }
    if (const FileTrust trust = checkOpenFile(fd.get(), path_); !trust.trusted())
        return refuse("is not used: " + trust.problem, debug::Priority::Warning);
    const files::ReadResult read = files::readOpenFile(fd.get());
    if (!read.ok())
        return refuse("cannot be read: " + read.describe(), debug::Priority::Debug);
    std::string unparsed;
    std::optional<RegistryTree> tree = RegistryTree::parse(*read.contents, &unparsed);
    if (!tree)
        return refuse("cannot be read as a registry (" + unparsed + ")", debug::Priority::Debug);
    return tree;
}

bool ClassRegistry::edit(const std::function<void(RegistryTree&)>& change)
{
    if (path_.empty())
        return false;
    // Neither a folder nor a lock file is made where someone else could have
    // put what this process then reads: the folders that are there are
    // checked before any is made, and all of them once some are made.
    const auto refused = [&](const std::string& folder) {
        const std::string problem = checkFolders(folder);
        if (!problem.empty())
            debug::write("Class registry " + path_ + " is not changed: " + problem + "\n", debug::Priority::Warning);
        return !problem.empty();
    };
    const std::string folder = folderOf(path_);
    std::string existing = folder;
    struct stat st {};
    while (::lstat(existing.c_str(), &st) != 0 && existing != folderOf(existing))
        existing = folderOf(existing);
    if (refused(existing) || (existing != folder && (files::makeFolders(folder, 0755) != 0 || refused(folder))))
        return false;
    // The lock file, not the registry file, carries the lock: the registry file
    // is replaced by every change, and a lock on a replaced file guards nothing.
    const FileDescriptor lock(files::openRegularFile(path_ + ".lock", O_RDWR | O_CREAT, 0644));
    if (lock.get() < 0) {
        debug::write("Class registry lock " + path_ + ".lock cannot be opened: "
                     + files::ReadResult::describeError(errno) + "\n");
        return false;
    }
    int locked;
    while ((locked = ::flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0)
        return false;

    std::optional<RegistryTree> tree = read();
    if (!tree)
        return false;
    try {
        change(*tree);
        // A registry made new is readable by all (less the umask); one replaced keeps its mode.
        return files::replaceFile(path_, tree->serialize(), 0644).ok();
    } catch (...) {
        // A change that throws changes nothing; the callers are library exports
        // that must not let an exception out.
        return false;
    }
}

std::optional<std::string> ClassRegistry::value(std::string_view key, std::string_view name) const
{
    const std::optional<RegistryTree> tree = read();
    return tree ? tree->value(key, name) : std::nullopt;
}

} // namespace automation
