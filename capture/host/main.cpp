// peltavox-host: a command-line container for the capture control.
//
// It creates the control by its class identifier through the class registry (it
// does not link the control's library), sites it on a hidden window of its own,
// optionally loads a saved state, runs a script of property and method steps,
// and optionally saves the state after them. Scripts and tests record with it;
// see --help.

#include "capture/contract/PeltavoxContract.h"
#include "capture/host/HostScript.h"
#include "platform/automation/Creation.h"
#include "platform/automation/Interfaces.h"
#include "platform/automation/SelfRegistration.h"
#include "platform/control/ControlWindows.h"
#include "platform/window/ToolkitPlatform.h"
#include "platform/window/qt/WidgetApplication.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace automation;

namespace {

constexpr int kExitCreated = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNotCreated = 2;

void printUsage(std::FILE* out)
{
    std::fputs("usage: peltavox-host --register LIBRARY\n"
               "       peltavox-host --unregister LIBRARY\n"
               "       peltavox-host --help | --version\n"
               "       peltavox-host [--load FILE] [--save FILE] STEP...\n"
               "steps:\n"
               "  set NAME=VALUE   NAME is a member name or a DISPID; a decimal integer VALUE is\n"
               "                   sent as a 32-bit integer, anything else as text\n"
               "  get NAME         prints NAME=VALUE\n"
               "  call NAME        prints NAME=RESULT\n"
               "  wait SECONDS     runs the event loop that long\n",
               out);
}

int runRegistration(const char* export_, const std::string& library)
{
    std::string why;
    const HRESULT result = callRegistrationExport(library, export_, &why);
    // A reason is given only when the export could not be called at all.
    if (!why.empty()) {
        std::fprintf(stderr, "peltavox-host: %s\n", why.c_str());
        return kExitNotCreated;
    }
    std::printf("%s\n", formatResult(result).c_str());
    return kExitCreated;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Qt's application with widgets, loaded only for a script that may show a
// window: a recording needs none, and a toolkit in the process would only add
// to its start-up and memory.
class Widgets {
public:
    bool start(int& argc, char** argv, std::string& why)
    {
        library_ = dlopen(widgetLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library_) {
            const char* error = dlerror();
            why = error ? error : window::kWidgetApplicationLibrary;
            return false;
        }
        const auto start = reinterpret_cast<window::WidgetApplicationStart>(
            dlsym(library_, "veldoranWidgetApplicationStart"));
        end_ = reinterpret_cast<window::WidgetApplicationEnd>(dlsym(library_, "veldoranWidgetApplicationEnd"));
        if (!start || !end_ || !start(&argc, argv, "peltavox-host")) {
            why = std::string(window::kWidgetApplicationLibrary) + " could not start the application";
            end_ = nullptr;
            return false;
        }
        return true;
    }
    ~Widgets()
    {
        if (end_)
            end_();
    }

private:
    // The widget library lies beside the message loop's (in the build tree and
    // in an installation alike), and is named by its full path there: a bare
    // name is looked up along the run path of dlopen's caller, which a
    // sanitizer's interceptor of dlopen hides.
    static std::string widgetLibraryPath()
    {
        const std::string beside = control::besideLibraryOf(reinterpret_cast<void*>(&window::chooseToolkitPlatform),
                                                            window::kWidgetApplicationLibrary);
        return beside.empty() ? window::kWidgetApplicationLibrary : beside;
    }

    void* library_ = nullptr;
    window::WidgetApplicationEnd end_ = nullptr;
};

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && (args[0] == "--register" || args[0] == "--unregister"))
        return runRegistration(args[0] == "--register" ? "DllRegisterServer" : "DllUnregisterServer", args[1]);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        printUsage(stdout);
        return kExitCreated;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("peltavox-host %s\n", VELDORAN_VERSION);
        return kExitCreated;
    }

    std::string loadPath;
    std::string savePath;
    std::size_t first = 0;
    while (first + 1 < args.size() && (args[first] == "--load" || args[first] == "--save")) {
        (args[first] == "--load" ? loadPath : savePath) = args[first + 1];
        first += 2;
    }
    std::vector<host::Step> steps;
    std::string error;
    if (!host::parseSteps({args.begin() + static_cast<std::ptrdiff_t>(first), args.end()}, steps, error)) {
        std::fprintf(stderr, "peltavox-host: %s\n", error.c_str());
        printUsage(stderr);
        return kExitUsage;
    }

    // A server with no display still runs the control: its window is never
    // shown. A display that cannot be opened leaves it offscreen as well.
    window::chooseToolkitPlatform(argc, argv);

    // The control is made before the application (it makes its hidden window
    // only when it is sited), so that the host knows whether the script shows
    // a window.
    std::string why;
    ComPtr<IDispatch> control;
    const HRESULT created = createInstance(peltavox::CLSID_Peltavox, IID_IDispatch, control.put(), &why);
    if (failed(created) || !control) {
        std::fprintf(stderr, "peltavox-host: the control could not be created (0x%08X): %s\n",
                     static_cast<unsigned>(created), why.c_str());
        return kExitNotCreated;
    }
    // Headless, only the about box needs widgets: the control's message boxes
    // are answered at once where nobody could see them (ui/MessageBox.h). A
    // recording then runs on the plain message loop, with no toolkit at all.
    Widgets widgets;
    if (!window::headlessPlatform() || host::callsMember(*control.get(), steps, DISPID_ABOUTBOX)) {
        if (!widgets.start(argc, argv, why))
            std::fprintf(stderr, "peltavox-host: no windows can be shown (%s); the script runs without them\n",
                         why.c_str());
    }

    StaticSite site;
    if (auto object = control.query<IOleObject>(IID_IOleObject))
        object->SetClientSite(&site);
    auto persist = control.query<IPersistStreamInit>(IID_IPersistStreamInit);
    if (persist) {
        std::vector<std::uint8_t> state;
        if (loadPath.empty()) {
            persist->InitNew();
        } else if (!readFile(loadPath, state)) {
            std::fprintf(stderr, "peltavox-host: %s could not be read; the control keeps its defaults\n",
                         loadPath.c_str());
            persist->InitNew();
        } else if (const HRESULT loaded = persist->Load(state); failed(loaded)) {
            std::fprintf(stderr, "peltavox-host: the state in %s was refused (0x%08X); the control keeps its defaults\n",
                         loadPath.c_str(), static_cast<unsigned>(loaded));
        }
    }

    host::runSteps(*control.get(), steps, stdout);

    int status = kExitCreated;
    if (!savePath.empty() && persist) {
        std::vector<std::uint8_t> state;
        if (failed(persist->Save(&state, true)) || !writeFile(savePath, state)) {
            std::fprintf(stderr, "peltavox-host: the state could not be saved to %s\n", savePath.c_str());
            // The exit status still says only whether the control was created.
        }
    }
    if (auto object = control.query<IOleObject>(IID_IOleObject))
        object->SetClientSite(nullptr);
    persist.reset();
    control.reset(); // a recording still running is finished as the control goes
    return status;
}
