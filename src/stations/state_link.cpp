// Sending the rider-state text through the set-up dialog's socket.
#include "stations/state_link.h"

#include "stations/frmParam.h"

bool ShouldSendStateMessage(const frmParam& param, const std::string& stationMode)
{
    // The mode must match exactly, so "n" or an empty string sends nothing; a non-zero tick value
    // counts as ticked.
    return param.chknetValue != 0 && stationMode == "N";
}

void SendStateMessage(frmParam& param, const std::string& message)
{
    net::UdpSocket& socket = param.Winsock1;
    socket.RemoteHost(param.txtIP_S);
    // Set once; the later host changes keep this port.
    socket.RemotePort(frmParam::kStationPort);
    socket.SendData(message);
    socket.RemoteHost(param.txtIP_E);
    socket.SendData(message);
    socket.RemoteHost(param.txtIP_W);
    socket.SendData(message);
}
