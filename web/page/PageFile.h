#pragma once
// The page veldoran-web serves, built into the program: its HTML, script
// modules and style (index.html, app.js and the modules it imports, app.css)
// and the login page (login.html, login.css), each as the file in web/page
// held when the program was built; web/page/CMakeLists.txt lists them.
// Nothing is read from the file system when a request asks for one.

#include <optional>
#include <string_view>

namespace web {

struct EmbeddedFile {
    std::string_view bytes;
    std::string_view contentType; // "text/html; charset=utf-8", ...
};

// The file of that name ("app.js"); nullopt for any other name.
std::optional<EmbeddedFile> pageFile(std::string_view name);

} // namespace web
