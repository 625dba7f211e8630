// The set-up dialog's handlers: sizes typed into the record, the station choice that moves
// the socket, the "OK" test to the other stations, and the arrival of a datagram.
#include "stations/frmParam.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/os/executable_path.h"
#include "stations/port_notice.h"

namespace {

constexpr const char* kTestText = "OK";

// Nearest integer, halves to the even neighbour; nothing outside the 32-bit range.
std::optional<std::int32_t> RoundToInt32(double value)
{
    double rounded = std::round(value);
    if (std::fabs(value - std::trunc(value)) == 0.5)
        rounded = 2.0 * std::round(value / 2.0);
    if (!(rounded >= double(std::numeric_limits<std::int32_t>::min()) &&
          rounded <= double(std::numeric_limits<std::int32_t>::max())))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

frmParam::frmParam() : m_numberText(os::NumberText::FromEnvironment())
{
    Winsock1.OnDataArrival = [this] { Winsock1_DataArrival(); };
}

frmParam::frmParam(SettingsRecord& record) : frmParam(record, os::NumberText::FromEnvironment()) { }

frmParam::frmParam(SettingsRecord& record, os::NumberText numberText)
    : m_record(&record), m_numberText(std::move(numberText))
{
    Winsock1.OnDataArrival = [this] { Winsock1_DataArrival(); };
}

frmParam::StationControls frmParam::Station(int index)
{
    switch (index) {
    case 0:
        return {"N", &txtIP_N, &opt_N, &cmdTest_N, &lblOK_N};
    case 1:
        return {"S", &txtIP_S, &opt_S, &cmdTest_S, &lblOK_S};
    case 2:
        return {"E", &txtIP_E, &opt_E, &cmdTest_E, &lblOK_E};
    default:
        return {"W", &txtIP_W, &opt_W, &cmdTest_W, &lblOK_W};
    }
}

void frmParam::Form_Load()
{
    Loaded = true;
    Winsock1.Close();
    // Fails on a machine without that address; the socket then receives nothing until a
    // "Set" button binds it.
    BindStationPort(kLoadAddress);
    sMode_P = "N";
    if (m_record == nullptr)
        return;
    txtResH = std::to_string(m_record->ScreenWidth);
    txtResH_Change();
    txtResV = std::to_string(m_record->ScreenHeight);
    txtResV_Change();
}

void frmParam::Form_Unload()
{
    Winsock1.Close();
    Loaded = false;
}

std::optional<std::int32_t> frmParam::SizeFromText(const std::string& text) const
{
    const std::optional<double> number = m_numberText.ParseDouble(text);
    if (!number)
        return std::nullopt;
    // A number beyond the 32-bit range is treated like a text that is no number.
    return RoundToInt32(*number);
}

void frmParam::BindStationPort(const std::string& address)
{
    if (Winsock1.Bind(kStationPort, address) || Winsock1.LastBindFailure() != net::BindFailure::NoPermission)
        return;
    // Once: every "Set" would be refused the same way.
    if (m_portRefusalTold)
        return;
    m_portRefusalTold = true;
    std::fputs(stations::PortRefusedLine(kStationPort, address, os::ExecutablePath()).c_str(), stderr);
}

void frmParam::txtResH_Change()
{
    if (m_record == nullptr)
        return;
    if (const std::optional<std::int32_t> width = SizeFromText(txtResH))
        m_record->ScreenWidth = *width;
}

void frmParam::txtResV_Change()
{
    if (m_record == nullptr)
        return;
    if (const std::optional<std::int32_t> height = SizeFromText(txtResV))
        m_record->ScreenHeight = *height;
}

void frmParam::chknet_Click()
{
    fraNET.Enabled = chknetValue != 0;
}

void frmParam::SetStation(int index)
{
    const StationControls chosen = Station(index);
    sMode_P = chosen.letter;
    sIP_P = *chosen.address;
    Winsock1.Close();
    BindStationPort(*chosen.address);
    for (int i = 0; i < kStationCount; ++i) {
        const StationControls station = Station(i);
        // One option button of the frame is selected, as a click on it leaves them.
        station.option->Value = i == index;
        station.test->Enabled = i == index;
        station.ok->Caption.clear();
    }
}

void frmParam::opt_N_Click()
{
    SetStation(0);
}
void frmParam::opt_S_Click()
{
    SetStation(1);
}
void frmParam::opt_E_Click()
{
    SetStation(2);
}
void frmParam::opt_W_Click()
{
    SetStation(3);
}

void frmParam::TestFrom(int index)
{
    for (int i = 0; i < kStationCount; ++i) {
        if (i != index)
            SendTestOK(*Station(i).address);
    }
}

void frmParam::cmdTest_N_Click()
{
    TestFrom(0);
}
void frmParam::cmdTest_S_Click()
{
    TestFrom(1);
}
void frmParam::cmdTest_E_Click()
{
    TestFrom(2);
}
void frmParam::cmdTest_W_Click()
{
    TestFrom(3);
}

void frmParam::SendTestOK(const std::string& sAddress)
{
    Winsock1.LocalPort(kStationPort);
    Winsock1.RemoteHost(sAddress);
    Winsock1.RemotePort(kStationPort);
    Winsock1.SendData(kTestText);
}

void frmParam::Winsock1_DataArrival()
{
    std::string text;
    std::string source;
    Winsock1.GetData(text, source);
    // The source check is the link's only defence against strangers on the network.
    if (source != txtIP_N && source != txtIP_S && source != txtIP_E && source != txtIP_W)
        return;
    if (!text.empty()) {
        for (int i = 0; i < kStationCount; ++i) {
            const StationControls station = Station(i);
            if (sMode_P == station.letter)
                station.ok->Caption = text;
        }
    }
    sDATA_P = text;
}

void frmParam::cmdOk_Click()
{
    Hidden = true;
}
