#pragma once
// A capture control created the way a container creates it: registered into a
// private class registry, loaded by class identifier, sited on a hidden window,
// and driven only through its dispatch interface.

#include "platform/automation/Interfaces.h"

#include <gtest/gtest.h>

class QWidget;

#include <QTemporaryDir>

#include <functional>

#include <optional>
#include <string>
#include <vector>

struct CallResult {
    automation::HRESULT hr = automation::S_OK;
    automation::Variant value;
    automation::ExcepInfo excep;

    // The code the caller sees: the raised one for an exception.
    automation::HRESULT code() const { return hr == automation::DISP_E_EXCEPTION ? excep.scode : hr; }
};

class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh control, its state initialised to the defaults.
    automation::ComPtr<automation::IDispatch> createControl();

    CallResult get(const std::string& name);
    CallResult put(const std::string& name, const automation::Variant& value);
    CallResult call(const std::string& name);
    automation::DISPID dispid(const std::string& name);

    std::int32_t getInt(const std::string& name) { return get(name).value.integer; }
    // The log file and its format, with buffers of `bufferBytes`.
    void putRecording(const std::string& file, int rate, int bits, int channels, int bufferBytes = 16384);

    // Points ALSA at a configuration of the test's own, which nothing of the
    // system's or the user's takes part in: `pcm` is the definition of the
    // default device (`{ type pulse ... }`), the mixer is the sound server's.
    void useAlsaDefault(const std::string& pcm) const;

    static void processEvents(int forMs = 0);

    std::string tempPath(const std::string& name) const;

    QTemporaryDir dir_;
    automation::ComPtr<automation::IDispatch> control_;
};

// Runs `inspect` on the first modal dialog that opens (from inside its event
// loop), then closes it.
void inspectNextModal(std::function<void(QWidget*)> inspect);

// The path of the control library under test.
std::string controlLibraryPath();
