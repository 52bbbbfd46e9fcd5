#pragma once
// What the tests know of the test server (TestModule.cpp): its class, the one
// interface of its objects, and two extra exports that let a test count what
// is alive inside it.

#include "platform/automation/Interfaces.h"

namespace testmodule {

// Not inline: a vague-linkage object would make the module impossible to unload.
constexpr automation::CLSID CLSID_TestObject{0x5E1D0A11, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x00, 0x0C, 0x1A, 0x55, 0x00, 0x01}};
constexpr automation::IID IID_ITestObject{0x5E1D0A11, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x00, 0x0C, 0x1A, 0x55, 0x00, 0x02}};

struct ITestObject : automation::IUnknown {
    virtual int answer() = 0;

protected:
    ~ITestObject() = default;
};

// Objects alive, and references held on the module's one class factory.
using CountFn = long (*)();
constexpr const char* kLiveObjectsExport = "TestModuleLiveObjects";
constexpr const char* kFactoryReferencesExport = "TestModuleFactoryReferences";

} // namespace testmodule
