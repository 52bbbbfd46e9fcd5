/*
 * Looks up fixed texts by number alone, so a picture identifier sharing a number gets that text.
 */
#include "capture/Resources.h"

namespace resources {

std::string string(int id)
{
    switch (id) {
    case IDS_PELTAVOX: return "Peltavox Control";
    case IDS_PELTAVOX_PPG: return "Peltavox Property Page";
    case IDS_PELTAVOX_PPG_CAPTION: return "General";
    default: return {};
    }
}

} // namespace resources
