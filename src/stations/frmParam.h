// frmParam: the station set-up dialog. For now only its model fields that the ride reads:
// the station letter, the last datagram received, the network check box and the addresses.
// The handlers, the view and the UDP socket come with the dialog itself.
#pragma once

#include <string>

class frmParam {
public:
    std::string sMode_P = "N";  // this machine's station: "N", "S", "E" or "W"
    std::string sDATA_P;        // text of the last state datagram from a known station
    int chknetValue = 0;        // network rendering check box: 0 off, otherwise on
    std::string txtIP_S;        // addresses of the South, East and West stations
    std::string txtIP_E;
    std::string txtIP_W;
};
