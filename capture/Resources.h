#pragma once
// The library's resources: its strings, and the identifiers of the pictures
// that its windows module holds (windows/ResourceImages.h).

#include <string>

namespace resources {

enum : int {
    IDS_PELTAVOX = 1,             // user type name of the control
    IDS_PELTAVOX_PPG = 2,         // user type name of the property page
    IDS_PELTAVOX_PPG_CAPTION = 101,
    IDD_ABOUTBOX_PELTAVOX = 100,
    IDD_PROPPAGE_PELTAVOX = 101,
    IDB_PELTAVOX = 1,             // 16 x 15, 16 colours: toolbox and design-time picture
    IDI_ABOUTDLL = 10,            // 32 x 32, 16 colours
};

// Empty for an identifier the library does not have.
std::string string(int id);

} // namespace resources
