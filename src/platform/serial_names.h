// Serial ports inside the platform layer: the rules that turn "COM<n>" into a device
// path, kept apart from the port code so that they can be checked on their own, the
// descriptor of an open port for the layer's other parts, whether the ports take bytes,
// and what the emergency block's writer needs of a port.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zolt::platform {

// The number n of a name "COM<n>" (n from 1, written without leading zeros); 0 for
// any other name.
int ComPortNumber(const std::string& name);

// From the entry names of /dev, the USB serial devices in the order that COM1, COM2 ...
// take them: "ttyACM<k>" by k, then "ttyUSB<k>" by k; returned as "/dev/" paths.
std::vector<std::string> OrderUsbSerialDevices(const std::vector<std::string>& names);

// The descriptor of port number `port` while it is open, -1 otherwise.
int SerialPortDescriptor(int port);

// True once the emergency block has been written: from then on no port takes a byte.
bool SerialPortsSealed();
// Whether the ports take bytes now: not once sealed, nor while the emergency block goes
// out. Async-signal-safe.
bool SerialWritesAllowed();

// The signals that may run the emergency block's writer at any moment: every signal but
// the faults that a thread raises itself. Held back while a thread writes to a port and
// records what the driver took, and while the writer itself writes.
const sigset_t& AsynchronousSignals();

// For the emergency block's writer, with writes no longer allowed (async-signal-safe):
// waits at most `waitMs` until no thread is handing bytes to port `port`, then gives the
// rest of the send whose head its driver has taken, when the port's descriptor is still
// `fd` (none otherwise: `count` 0).
void StartedSerialSendRest(int port, int fd, int waitMs, const uint8_t*& bytes, int& count);
// The rest of that send has gone to the driver, or was dropped with the driver's queue.
void FinishStartedSerialSend(int port);

}  // namespace zolt::platform
