#pragma once
// The command service served on one connection of the private bus, called
// from another, for the tests of its commands and of its status.

#include "remote/bus/CommandBus.h"
#include "tests/remote_bus/RecordingCommands.h"
#include "tests/support/bus/PrivateBus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>

inline const QString kBusName = "org.veldoran.VELDORAN";
inline const QString kPath = "/VELDORAN";

class ServedCommandBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        server = bus.connect();
        client = bus.connect();
        ASSERT_TRUE(server.isConnected() && client.isConnected());
        service = std::make_unique<remote::CommandBus>(commands);
        ASSERT_TRUE(service->serve(server, [this] {
            ++activations;
            activatedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        }));
    }

    PrivateBus bus;
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    RecordingCommands commands;
    std::unique_ptr<remote::CommandBus> service;
    int activations = 0;
    bool activatedOnMainThread = false;
};
