// The two lookups between device key codes and host keys that the keyboard
// functions use. Unlike the new-press table, they tie the device's full-stop key
// (0x2E) to the host full-stop key, not to Delete.
#pragma once

#include <cstdint>

namespace orv {

// Host virtual-key code of a device key code (0-127), or 0 when it has none.
uint8_t DeviceKeyToHostKey(uint8_t device_key);
// Device key code of a host virtual-key code, or 0 when it has none. The host digit
// keys 1-9 give the letters that share the device keys with those digits.
uint8_t HostKeyToDeviceKey(uint8_t host_key);

} // namespace orv
