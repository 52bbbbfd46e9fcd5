#pragma once
// Stand-ins for joystick device nodes: FIFOs in a temporary device folder,
// written from the test's side with the kernel's js_event records.

#include "tests/support/EventLoop.h"

#include <QString>
#include <QTemporaryDir>

#include <linux/joystick.h>

#include <functional>
#include <vector>

namespace remote_test {

js_event record(std::uint8_t type, std::uint8_t number, std::int16_t value);
js_event press(std::uint8_t button);
js_event release(std::uint8_t button);

// Runs the event loop until `done` holds or five seconds have passed; returns
// whether it holds. The limit only keeps a broken build from hanging.
inline bool waitUntil(const std::function<bool()>& done) { return testsupport::runUntil(done, 5000); }

// A temporary folder that plays /dev/input.
class DeviceFolder {
public:
    DeviceFolder();
    QString path() const { return dir_.path(); }
    QString node(const QString& name) const { return dir_.filePath(name); }
    // Creates a FIFO node `name`.
    void add(const QString& name) const;
    void remove(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// The writing end of a FIFO node: the joystick itself.
class FakeStick {
public:
    // Opens the node for writing, waiting until a reader has it open (a FIFO
    // refuses a non-blocking writer without one). Check isOpen().
    explicit FakeStick(const QString& node);
    ~FakeStick();
    FakeStick(const FakeStick&) = delete;
    FakeStick& operator=(const FakeStick&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Writes the records in one write.
    void send(const std::vector<js_event>& records) const;
    // Writes raw bytes; returns the errno of a failed write, or 0.
    int sendBytes(const void* data, std::size_t size) const;
    // Runs the event loop until the reader has taken every written byte.
    bool waitUntilRead() const;
    void close();

private:
    int fd_ = -1;
};

} // namespace remote_test
