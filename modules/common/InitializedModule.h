// The shape shared by modules whose only duty towards the installer is to be loaded, hand out their
// interface and accept the host's value at initialisation (player, image, television). Their real work
// belongs to the product; a module that grows more duties gets a class of its own.
#pragma once

#include "foundation/win/VXSupportInterfaces.h"

template <class Interface>
class InitializedModule final : public Interface {
public:
    bool VXCALL Initialize(int hostValue) override {
        hostValue_ = hostValue;
        return true;
    }

private:
    int hostValue_ = 0;
};
