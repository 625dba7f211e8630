// frmParam: the model of the station set-up dialog. Every control as the view shows it
// (captions, texts, values, enabled states), the fields the ride reads (sMode_P, sIP_P,
// sDATA_P, chknetValue, the address boxes), the socket Winsock1 and one method per event
// handler. The view draws from this and calls the handlers; nothing here draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/udp_socket.h"
#include "platform/os/number_text.h"
#include "settings/settings_record.h"
#include "settings/stations_file.h"

class frmParam {
public:
    struct Label {
        std::string Caption;
    };
    struct Button {
        std::string Caption;
        bool Enabled = true;
    };
    struct OptionButton {
        std::string Caption;
        bool Value = false;
    };
    struct CheckBox {
        std::string Caption;
    };  // its value: chknetValue
    struct Frame {
        std::string Caption;
        bool Enabled = true;
    };

    static constexpr int kStationPort = 666;
    // Form_Load binds here, not to the text of txtIP_N.
    static constexpr const char* kLoadAddress = "192.168.0.1";

    // Without a record the size boxes edit nothing. Numbers are read in the environment's
    // regional format unless one is given.
    frmParam();
    explicit frmParam(SettingsRecord& record);
    frmParam(SettingsRecord& record, os::NumberText numberText);
    frmParam(const frmParam&) = delete;
    frmParam& operator=(const frmParam&) = delete;

    void Form_Load();
    void Form_Unload();
    // The view calls these after each keystroke in the box.
    void txtResH_Change();
    void txtResV_Change();
    // The view sets chknetValue (0 or 1) first, as a click does, then calls this.
    void chknet_Click();
    void opt_N_Click();
    void opt_S_Click();
    void opt_E_Click();
    void opt_W_Click();
    void cmdTest_N_Click();
    void cmdTest_S_Click();
    void cmdTest_E_Click();
    void cmdTest_W_Click();
    void SendTestOK(const std::string& sAddress);
    void Winsock1_DataArrival();
    void cmdOk_Click();

    // The dialog window.
    std::string Caption = "Paramétrage";
    bool Loaded = false;
    bool Hidden = false;  // set by "Go": the modal wait ends, the dialog stays loaded

    // The fields the ride reads.
    std::string sMode_P = "N";  // this machine's station: "N", "S", "E" or "W"
    std::string sIP_P;          // address text of the station chosen with a "Set" button
    std::string sDATA_P;        // the last text received from one of the four stations
    int chknetValue = 0;        // network rendering check box: 0 off, otherwise on

    Label Resolution {"Resolution écran"};
    std::string txtResH = "1024";
    std::string txtResV = "768";
    CheckBox chknet {"rendu en réseau"};
    Frame fraNET {"Network", true};

    Label Label5 {"IP Station Nord"};
    std::string txtIP_N = kDefaultStationAddresses[0];
    OptionButton opt_N {"Set", true};
    Button cmdTest_N {"Test", true};
    Label lblOK_N;

    Label Label6 {"IP Station Sud"};
    std::string txtIP_S = kDefaultStationAddresses[1];
    OptionButton opt_S {"Set", false};
    Button cmdTest_S {"Test", false};
    Label lblOK_S;

    Label Label8 {"IP Station Est"};
    std::string txtIP_E = kDefaultStationAddresses[2];
    OptionButton opt_E {"Set", false};
    Button cmdTest_E {"Test", false};
    Label lblOK_E;

    Label Label7 {"IP Station Ouest"};
    std::string txtIP_W = kDefaultStationAddresses[3];
    OptionButton opt_W {"Set", false};
    Button cmdTest_W {"Test", false};
    Label lblOK_W;

    Button cmdOk {"Go", true};

    net::UdpSocket Winsock1;

private:
    // The controls of one station, North, South, East, West in that order.
    struct StationControls {
        const char* letter;
        std::string* address;
        OptionButton* option;
        Button* test;
        Label* ok;
    };
    StationControls Station(int index);
    void SetStation(int index);
    // Binds Winsock1 to the station port; a refusal for lack of permission is told once on
    // standard error.
    void BindStationPort(const std::string& address);
    void TestFrom(int index);
    std::optional<std::int32_t> SizeFromText(const std::string& text) const;

    SettingsRecord* m_record = nullptr;
    os::NumberText m_numberText;
    bool m_portRefusalTold = false;
};
