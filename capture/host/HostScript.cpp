/*
 * Turns command-line words into steps and plays them against a control through late-bound
 * automation calls. parseSteps checks the whole script first, so that runSteps can rely on
 * well-formed arguments. Both callsMember and runSteps find members through resolve, which accepts
 * names and numbers alike. A failed call is printed and the script moves on to the next step.
 */
#include "capture/host/HostScript.h"

#include "platform/window/MessageLoop.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

using namespace automation;

namespace host {
namespace {

// Succeeds only if the whole text is a decimal number that fits: "12a", "+5" and "2147483648" all
// fail. On "12a" the output may already hold 12, so callers must go by the result.
bool parseInt32(const std::string& text, std::int32_t& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

void printError(std::FILE* out, const std::string& name, HRESULT result, const ExcepInfo& excep)
{
    HRESULT code = result;
    std::string description;
    // The generic exception code says little; the control's own code and text are in the exception
    // record.
    if (result == DISP_E_EXCEPTION) {
        code = excep.scode;
        description = excep.description;
    }
    if (description.empty())
        description = standardDescription(code);
    std::fprintf(out, "%s: error 0x%08X %s\n", name.c_str(), static_cast<unsigned>(code), description.c_str());
}

// A member name, or a DISPID written as a decimal number. An unknown name is
// reported to `out` unless it is null.
bool resolve(IDispatch& control, const std::string& name, DISPID& dispid, std::FILE* out)
{
    // A number is taken as it stands, without asking the control, so an unknown one fails only
    // when it is invoked.
    if (parseInt32(name, dispid))
        return true;
    std::vector<DISPID> ids;
    const HRESULT result = control.GetIDsOfNames({name}, ids);
    if (failed(result) || ids.empty()) {
        if (out)
            printError(out, name, failed(result) ? result : DISP_E_UNKNOWNNAME, {});
        return false;
    }
    dispid = ids[0];
    return true;
}

void runMessageLoop(double seconds)
{
    // Rounded to whole milliseconds: 0.5 runs the loop for 500, and 0.0004 for 0.
    window::messageLoop().runFor(std::chrono::milliseconds(std::lround(seconds * 1000.0)));
}

} // namespace

bool parseSteps(const std::vector<std::string>& words, std::vector<Step>& steps, std::string& error)
{
    // Words are taken in pairs, verb then argument. On an error the steps already parsed stay in
    // the list.
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::string& verb = words[i];
        if (verb != "set" && verb != "get" && verb != "call" && verb != "wait") {
            error = "unknown step '" + verb + "'";
            return false;
        }
        if (i + 1 >= words.size()) {
            error = "step '" + verb + "' needs an argument";
            return false;
        }
        const std::string& argument = words[i + 1];
        if (verb == "set" && argument.find('=') == std::string::npos) {
            error = "set needs NAME=VALUE, not '" + argument + "'";
            return false;
        }
        if (verb == "wait") {
            char* end = nullptr;
            const double seconds = std::strtod(argument.c_str(), &end);
            // The negated comparison also turns away NaN, which would pass a plain test for less
            // than zero. The upper limit is one day.
            if (end == argument.c_str() || *end != '\0' || !(seconds >= 0) || seconds > 86400) {
                error = "wait needs a number of seconds, not '" + argument + "'";
                return false;
            }
        }
        steps.push_back({verb, argument});
    }
    return true;
}

bool callsMember(IDispatch& control, const std::vector<Step>& steps, DISPID dispid)
{
    for (const Step& step : steps) {
        DISPID called = 0;
        if (step.verb == "call" && resolve(control, step.argument, called, nullptr) && called == dispid)
            return true;
    }
    return false;
}

void runSteps(IDispatch& control, const std::vector<Step>& steps, std::FILE* out)
{
    for (const Step& step : steps) {
        if (step.verb == "wait") {
            runMessageLoop(std::strtod(step.argument.c_str(), nullptr));
            continue;
        }
        std::string name = step.argument;
        std::string valueText;
        if (step.verb == "set") {
            // The first equals sign splits the argument, so "FileName=a=b.wav" sets FileName to
            // "a=b.wav". The value is copied out before the name is cut short.
            const std::size_t eq = name.find('=');
            valueText = name.substr(eq + 1);
            name.resize(eq);
        }
        DISPID dispid = 0;
        if (!resolve(control, name, dispid, out))
            continue;

        DispParams params;
        std::uint16_t flags = DISPATCH_METHOD;
        if (step.verb == "set") {
            std::int32_t number = 0;
            // The choice depends on the text, not on the member: even a file name of "123" is sent
            // as an integer.
            params.args.push_back(parseInt32(valueText, number) ? Variant::i4(number) : Variant::bstr(valueText));
            flags = DISPATCH_PROPERTYPUT;
        } else if (step.verb == "get") {
            flags = DISPATCH_PROPERTYGET;
        }
        Variant result;
        ExcepInfo excep;
        std::uint32_t argError = 0;
        const HRESULT hr = control.Invoke(dispid, flags, params, &result, &excep, &argError);
        if (failed(hr))
            printError(out, name, hr, excep);
        else if (step.verb != "set")
            std::fprintf(out, "%s=%s\n", name.c_str(), displayText(result).c_str());
        // Flushed after each call, so that a reader on a pipe sees the result before a following
        // wait begins.
        std::fflush(out);
    }
}

} // namespace host
