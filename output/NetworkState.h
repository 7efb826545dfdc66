// Whether the computer is online, from the system's network information
// where a backend exists; without one the network is taken as reachable
// (there is no dial-up step to offer on Linux).
#pragma once

bool NetworkIsOnline();
