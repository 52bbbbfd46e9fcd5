# Run as a script (cmake -P): writes OUTPUT, a C++ source that holds the bytes
# of each file of FILES (a ;-list of paths) as an array, and the function
# NAMESPACE::FUNCTION(std::string_view name) that finds one by its file name
# with the content type its ending gives (.html, .js, .css; others are
# application/octet-stream). A file of FILES that is not there is left out,
# so that the function answers it as unknown.
#   cmake -DOUTPUT=... -DFILES=a.html;b.js -DHEADER=web/page/PageFile.h
#         -DNAMESPACE=web -DFUNCTION=pageFile -P EmbedFiles.cmake

set(source "// Made by cmake/EmbedFiles.cmake from the files it names: not to be edited.\n")
string(APPEND source "#include \"${HEADER}\"\n\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\nnamespace {\n\n")
set(entries "")
set(count 0)
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    continue()
  endif()
  get_filename_component(name "${file}" NAME)
  get_filename_component(ending "${file}" LAST_EXT)
  if(ending STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ending STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ending STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  else()
    set(type "application/octet-stream")
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line, so that the source stays readable in a diff.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND source "// ${name}\nconst unsigned char file${count}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND entries "    {\"${name}\", \"${type}\", file${count}, ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()

string(APPEND source "struct Entry {\n    const char* name;\n    const char* type;\n    const unsigned char* bytes;\n    std::size_t size;\n};\n\n")
if(count EQUAL 0)
  string(APPEND source "const Entry* const entries = nullptr;\nconstexpr std::size_t entryCount = 0;\n\n")
else()
  string(APPEND source "const Entry entries[] = {\n${entries}};\nconstexpr std::size_t entryCount = ${count};\n\n")
endif()
string(APPEND source "} // namespace\n\n")
string(APPEND source "std::optional<EmbeddedFile> ${FUNCTION}(std::string_view name)\n{\n")
string(APPEND source "    for (std::size_t i = 0; i < entryCount; ++i)\n")
string(APPEND source "        if (name == entries[i].name)\n")
string(APPEND source "            return EmbeddedFile{std::string_view(reinterpret_cast<const char*>(entries[i].bytes), entries[i].size),\n")
string(APPEND source "                                entries[i].type};\n")
string(APPEND source "    return std::nullopt;\n}\n\n} // namespace ${NAMESPACE}\n")

# Written only when it changes, so that a build after an unchanged page
# compiles nothing again.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
