#pragma once
// The open devices of one backend, by handle.
//
// A handle is a serial number dressed as an HWAVEIN and never dereferenced: a
// stale, null or made-up handle is simply not found, and a closed handle's
// number is never given out again, so it cannot come to mean a newer device.

#include "platform/wavein/WaveInput.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace wavein {

template <typename Device>
class HandleTable {
public:
    // Adds the device that `make(handle)` builds for a new handle; returns that
    // handle, or null (and adds nothing) when `make` returns null.
    template <typename Make>
    HWAVEIN insert(Make make)
    {
        std::uintptr_t serial;
        {
            std::lock_guard lock(mutex_);
            serial = nextSerial_;
            nextSerial_ += 2;
        }
        const HWAVEIN handle = reinterpret_cast<HWAVEIN>(serial);
        std::unique_ptr<Device> device = make(handle);
        if (!device)
            return nullptr;
        std::lock_guard lock(mutex_);
        devices_.emplace(serial, std::move(device));
        return handle;
    }

    // The device behind `handle`, or null. The pointer stays valid until the
    // handle is removed, which only the handle's own (single) caller does.
    Device* find(HWAVEIN handle) const
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == devices_.end() ? nullptr : it->second.get();
    }

    std::unique_ptr<Device> remove(HWAVEIN handle)
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == devices_.end())
            return nullptr;
        std::unique_ptr<Device> device = std::move(it->second);
        devices_.erase(it);
        return device;
    }

    std::vector<std::unique_ptr<Device>> removeAll()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::unique_ptr<Device>> all;
        for (auto& [serial, device] : devices_)
            all.push_back(std::move(device));
        devices_.clear();
        return all;
    }

    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return devices_.size();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uintptr_t, std::unique_ptr<Device>> devices_;
    // Odd and far from 0 so that a handle is never mistaken for a small integer
    // or an aligned pointer.
    std::uintptr_t nextSerial_ = 0x5a1;
};

} // namespace wavein
