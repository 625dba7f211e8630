// Sending the rider-state text (protocol/state_message.h) from the North station to the
// other three through the set-up dialog's socket.
#pragma once

#include <string>

class frmParam;

// Only the North station sends, and only with network rendering ticked.
bool ShouldSendStateMessage(const frmParam& param, const std::string& stationMode);

// Through the dialog's socket to port 666 of South, East and West, in that order. A send
// that fails (an address box that holds no address) is dropped; the others still go.
void SendStateMessage(frmParam& param, const std::string& message);
