// Building and sending the rider-state text through the set-up dialog's socket.
#include "stations/state_message.h"

#include "stations/frmParam.h"

// The tags are the only separators between the numbers, so their order and spelling are the
// format. The first, VV, has no underscore; the other six do.
std::string FormatStateMessage(float speed, D3DVECTOR pos, D3DVECTOR dirV, const os::NumberText& numberText)
{
    std::string message;
    // The tags take 20 characters, which leaves 44 for seven numbers; a longer text just makes the
    // string grow.
    message.reserve(64);
    message += "VV";
    message += numberText.FormatSingle(speed);
    message += "_PX";
    message += numberText.FormatSingle(pos.x);
    message += "_PY";
    message += numberText.FormatSingle(pos.y);
    message += "_PZ";
    message += numberText.FormatSingle(pos.z);
    message += "_VX";
    message += numberText.FormatSingle(dirV.x);
    message += "_VY";
    message += numberText.FormatSingle(dirV.y);
    message += "_VZ";
    message += numberText.FormatSingle(dirV.z);
    return message;
}

bool ShouldSendStateMessage(const frmParam& param, const std::string& stationMode)
{
    return param.chknetValue != 0 && stationMode == "N";
}

// Does not ask ShouldSendStateMessage itself, so the caller has to. The socket is left pointing at
// West afterwards.
void SendStateMessage(frmParam& param, const std::string& message)
{
    net::UdpSocket& socket = param.Winsock1;
    socket.RemoteHost(param.txtIP_S);
    socket.RemotePort(frmParam::kStationPort);
    socket.SendData(message);
    socket.RemoteHost(param.txtIP_E);
    socket.SendData(message);
    socket.RemoteHost(param.txtIP_W);
    socket.SendData(message);
}
