// Runs one prepared libcurl easy handle to its end on the calling (worker)
// thread, through a multi handle polled in short steps, so that a cancel set
// from the window ends the transfer within a tenth of a second whatever the
// server does. Reports the name resolved and the connection made when they
// really happen.
#pragma once

struct TransferControl;

namespace curlsession {

// A new easy handle (a CURL*, nullptr when the library cannot start), after
// the library's one-time set-up.
void* NewHandle();

// easy is a CURL*; the result is its CURLcode (CURLE_ABORTED_BY_CALLBACK
// when cancelled). Installs the open-socket callback on the handle.
int Perform(void* easy, const TransferControl* control);

} // namespace curlsession
