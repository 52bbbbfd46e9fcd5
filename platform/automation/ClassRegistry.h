#pragma once
// The class registry: where servers record their classes, ProgIDs and type
// libraries, and where a container finds the library that creates a class.
//
// It is a text file of keys and values, by default
// $XDG_DATA_HOME/veldoran/classes.reg ($XDG_DATA_HOME defaults to
// ~/.local/share), so a process that points XDG_DATA_HOME at a folder of its own
// has a private registry. Keys are paths like "CLSID\{...}\InprocServer32",
// compared without regard to case; each key holds named text values, the name ""
// being the key's default value.
//
// Every change reads the file, applies the change and writes the file back
// atomically (a temporary file renamed over it) under an exclusive lock on a lock
// file beside it, so two processes registering at once lose nothing and a crash
// never leaves half a file. A file that cannot be parsed makes changes fail
// rather than overwrite it. It says what code a container loads, so a file that
// someone but this user and root could have written, itself or through a
// folder above it, is neither read nor changed (FileTrust.h).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

class RegistryTree {
public:
    // Levels a key may nest ("A\B\C" is three), far beyond any real registry
    // ("CLSID\{...}\InprocServer32" is three): a file with a deeper key is not
    // read, and a deeper key is never made.
    static constexpr std::size_t kMaxDepth = 64;

    bool keyExists(std::string_view key) const;
    void createKey(std::string_view key); // and its parents
    void setValue(std::string_view key, std::string_view name, std::string_view value);
    std::optional<std::string> value(std::string_view key, std::string_view name = {}) const;
    // Removes the key, its values and every key below it; false when there was none.
    bool deleteTree(std::string_view key);
    std::vector<std::string> subkeys(std::string_view key) const; // direct children, names only

    std::string serialize() const;
    // nullopt when the text is no registry file, with the line and the reason
    // in `why` when it is given.
    static std::optional<RegistryTree> parse(std::string_view text, std::string* why = nullptr);

private:
    struct Key {
        std::string name; // as first written
        std::vector<std::pair<std::string, std::string>> values;
    };
    // Indexed by the upper-cased full path; looked up by views of it too.
    std::map<std::string, Key, std::less<>> keys_;
    friend class ClassRegistry;
};

class ClassRegistry {
public:
    static std::string defaultPath();
    explicit ClassRegistry(std::string path = defaultPath());

    const std::string& path() const { return path_; }

    // The current contents; empty when the file does not exist, nullopt when it
    // cannot be read or parsed, or may not be trusted (FileTrust.h: it, or a
    // folder above it, belongs to someone but this user and root or can be
    // written by others); then `why`, when given, says so, and a refused file
    // is named on the debug channel at warning priority.
    std::optional<RegistryTree> read(std::string* why = nullptr) const;
    // Reads, applies `change`, writes back atomically. False when the file could
    // not be read, parsed, locked or written, or its folders may not be
    // trusted; then nothing was changed. The file is never left writable by
    // group or others: one made new is 0644 less the umask, and one replaced
    // keeps its mode, which a trusted file has without those bits.
    bool edit(const std::function<void(RegistryTree&)>& change);

    std::optional<std::string> value(std::string_view key, std::string_view name = {}) const;

private:
    std::string path_;
};

} // namespace automation
