#pragma once

#include "Invocation.h"
#include "SerialPortEntry.h"

class SiPM;

// The commands that take one exchange or a search each. Their results go to standard
// output; device errors reach the caller.
void list_devices(const PortLister &lister, bool json);
void print_setting(SiPM &detector, Invocation::Setting setting);
void write_setting(SiPM &detector, Invocation::Setting setting, int value);
void zero_detector(SiPM &detector);
