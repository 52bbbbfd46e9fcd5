/*
 * Feeds js_event records through FIFOs in a temporary folder, so that code reading joystick nodes
 * can be driven without hardware. A test adds a node, has a reader open it, then constructs a
 * FakeStick, which sends records and can wait until they are drained. The reader comes first,
 * because the stick's open fails without one.
 */
#include "tests/remote_triggers/TestDevices.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace remote_test {

js_event record(std::uint8_t type, std::uint8_t number, std::int16_t value)
{
    js_event event{};
    event.time = 12345;
    event.value = value;
    event.type = type;
    event.number = number;
    return event;
}

js_event press(std::uint8_t button) { return record(JS_EVENT_BUTTON, button, 1); }
js_event release(std::uint8_t button) { return record(JS_EVENT_BUTTON, button, 0); }

DeviceFolder::DeviceFolder() { EXPECT_TRUE(dir_.isValid()); }

void DeviceFolder::add(const QString& name) const
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(node(name)).constData(), 0600), 0) << name.toStdString();
}

void DeviceFolder::remove(const QString& name) const
{
    ASSERT_EQ(::unlink(QFile::encodeName(node(name)).constData()), 0) << name.toStdString();
}

FakeStick::FakeStick(const QString& node)
{
    const QByteArray path = QFile::encodeName(node);
    // A failed open leaves -1 in fd_, so isOpen() is false if the limit runs out. The event loop
    // runs meanwhile, which lets a reader on this same thread open its end.
    waitUntil([&] {
        fd_ = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0;
    });
}

FakeStick::~FakeStick() { close(); }

void FakeStick::send(const std::vector<js_event>& records) const
{
    ASSERT_EQ(sendBytes(records.data(), records.size() * sizeof(js_event)), 0);
}

int FakeStick::sendBytes(const void* data, std::size_t size) const
{
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0)
        return errno;
    EXPECT_EQ(std::size_t(written), size);
    return 0;
}

bool FakeStick::waitUntilRead() const
{
    return waitUntil([this] {
        // FIONREAD gives the bytes still in the pipe; a failing ioctl counts as unread, so the
        // wait goes on.
        int unread = -1;
        return ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0;
    });
}

void FakeStick::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // With -1 here a second close, such as the destructor's, does nothing.
    fd_ = -1;
}

} // namespace remote_test
