// The dialog's view. Places are the dialog's own, in twips; inside fraNET they are
// relative to the frame. The compass layout of the stations comes from those places.
#include "stations/frmParam_view.h"

#include <chrono>
#include <optional>

#include "platform/os/startup_times.h"
#include "platform/window/events.h"
#include "stations/frmParam.h"

namespace stations {
namespace {

using window::CaptionSide;

// The controls of one station and where they stand in the frame.
struct StationView {
    const char* labelId;
    const char* okId;
    const char* optionId;
    const char* testId;
    const char* textId;
    // References into the dialog's model: what is typed or clicked lands there directly, and a
    // StationView must not outlive its frmParam.
    frmParam::Label& label;
    std::string& address;
    frmParam::OptionButton& option;
    frmParam::Button& test;
    frmParam::Label& ok;
    void (frmParam::*optionClick)();
    void (frmParam::*testClick)();
    window::Place labelPlace;
    window::Place addressPlace;
    window::Place optionPlace;
    CaptionSide optionCaption;
    window::Place testPlace;
    window::Place okPlace;
};

void DrawStation(window::Form& form, frmParam& param, const StationView& s)
{
    form.Label(s.labelId, s.label.Caption, s.labelPlace);
    // The result is not used: an address has no change handler. SetStation and TestFrom read the
    // box when "Set" or "Test" is clicked.
    form.TextBox(s.textId, s.address, s.addressPlace);
    // The handler changes the option and "Test" states of all four stations at once. This
    // station's "Test" is drawn after it and shows the new state in the same frame; stations drawn
    // earlier show it in the next.
    if (form.OptionButton(s.optionId, s.option.Caption, s.option.Value, s.optionPlace, s.optionCaption))
        (param.*s.optionClick)();
    if (form.Button(s.testId, s.test.Caption, s.testPlace, s.test.Enabled))
        (param.*s.testClick)();
    form.Label(s.okId, s.ok.Caption, s.okPlace);
}

void DrawStations(window::Form& form, frmParam& param)
{
    // Filled by position, so a row must follow the field order of StationView. Two fields of the
    // same type swapped would still compile, for example optionClick and testClick, or two of the
    // places.
    const StationView stations[] = {
        {"Label5", "lblOK_N", "opt_N", "cmdTest_N", "txtIP_N", param.Label5, param.txtIP_N, param.opt_N,
         param.cmdTest_N, param.lblOK_N, &frmParam::opt_N_Click, &frmParam::cmdTest_N_Click,
         TwipsPlace(1560, 600, 1455, 255), TwipsPlace(2760, 480, 1060, 300), TwipsPlace(2760, 860, 550, 195),
         CaptionSide::Left, TwipsPlace(2930, 165, 735, 255), TwipsPlace(3960, 600, 255, 255)},
        {"Label6", "lblOK_S", "opt_S", "cmdTest_S", "txtIP_S", param.Label6, param.txtIP_S, param.opt_S,
         param.cmdTest_S, param.lblOK_S, &frmParam::opt_S_Click, &frmParam::cmdTest_S_Click,
         TwipsPlace(1560, 2880, 1095, 255), TwipsPlace(2760, 2760, 1060, 300), TwipsPlace(2760, 2500, 550, 195),
         CaptionSide::Left, TwipsPlace(2930, 3195, 735, 255), TwipsPlace(3960, 2880, 255, 255)},
        {"Label8", "lblOK_E", "opt_E", "cmdTest_E", "txtIP_E", param.Label8, param.txtIP_E, param.opt_E,
         param.cmdTest_E, param.lblOK_E, &frmParam::opt_E_Click, &frmParam::cmdTest_E_Click,
         TwipsPlace(4320, 1440, 1095, 255), TwipsPlace(4320, 1680, 1060, 300), TwipsPlace(3600, 1800, 550, 195),
         CaptionSide::Left, TwipsPlace(5445, 1690, 735, 255), TwipsPlace(4680, 2040, 255, 255)},
        {"Label7", "lblOK_W", "opt_W", "cmdTest_W", "txtIP_W", param.Label7, param.txtIP_W, param.opt_W,
         param.cmdTest_W, param.lblOK_W, &frmParam::opt_W_Click, &frmParam::cmdTest_W_Click,
         TwipsPlace(960, 1440, 1215, 255), TwipsPlace(960, 1680, 1060, 300), TwipsPlace(2160, 1800, 550, 195),
         CaptionSide::Right, TwipsPlace(120, 1690, 735, 255), TwipsPlace(1320, 2040, 255, 255)},
    };
    for (const StationView& station : stations)
        DrawStation(form, param, station);
}

}  // namespace

// Drawing and input are one pass: each control call draws and also tells whether it was used in
// this frame, and the matching handler runs at once, before the controls after it are drawn.
void DrawParam(window::Form& form, frmParam& param)
{
    form.Label("Resolution", param.Resolution.Caption, TwipsPlace(240, 480, 1575, 255));
    // A text that does not parse as a number, such as an emptied box, stays in the box while the
    // record keeps its last width.
    if (form.TextBox("txtResH", param.txtResH, TwipsPlace(1800, 360, 615, 375)))
        param.txtResH_Change();
    if (form.TextBox("txtResV", param.txtResV, TwipsPlace(2760, 360, 615, 375)))
        param.txtResV_Change();

    // The box works on a bool while the model holds an int, so a copy is passed and written back
    // only on a click, before chknet_Click reads it.
    bool checked = param.chknetValue != 0;
    if (form.CheckBox("chknet", param.chknet.Caption, checked, TwipsPlace(360, 2400, 1455, 315))) {
        param.chknetValue = checked ? 1 : 0;
        param.chknet_Click();
    }

    // Drawn after the check box, so a click there enables or disables the frame in the same pass.
    // Places up to EndFrame count from the frame's corner, those after it from the window's.
    form.BeginFrame("fraNET", param.fraNET.Caption, TwipsPlace(360, 2760, 6255, 3615), param.fraNET.Enabled);
    DrawStations(form, param);
    form.EndFrame();

    // The handler only sets Hidden; the loop in ShowModal ends when its second callback sees that.
    if (form.Button("cmdOk", param.cmdOk.Caption, TwipsPlace(7920, 5640, 1575, 495), param.cmdOk.Enabled))
        param.cmdOk_Click();
}

namespace {

// The start-up counts from the click that pressed "Go": the last release the pump ran,
// which the frame of "Go" saw.
void NoteGo(const window::Form& form)
{
    const std::optional<window::MouseRelease> release = window::LastButtonRelease();
    if (!release)
        return;
    // Starts from the time the pump saw the release, which stands when no server time can be had.
    os::GoMoment go {release->seen, release->seen, {}};
    // The server's clock is read only when the release carries a server time; otherwise there
    // would be nothing to compare it with.
    const std::optional<window::ServerClockReading> clock =
        release->serverMs ? window::ReadServerClock(form.Handle()) : std::nullopt;
    if (clock) {
        // The release and the clock reading are both in server milliseconds, so their difference
        // tells how long ago the click was; `before` and `after` enclose the reading on the local
        // clock, and their distance is kept as clockTrip.
        go.click = os::ClickMoment(*release->serverMs, clock->serverMs, clock->before, clock->after, release->seen);
        go.clockTrip = clock->after - clock->before;
    }
    os::NoteGoMoment(go);
}

}  // namespace

// True only after "Go", with the dialog still loaded and its socket open; false when the window
// was closed or the end came from outside.
bool ShowModal(frmParam& param, const std::function<bool()>& endRequested)
{
    window::Form form(param.Caption, kParamWidthTwips / kTwipsPerPixel, kParamHeightTwips / kTwipsPerPixel);
    // An earlier "Go" leaves this true, which would end the loop at once on a second showing.
    param.Hidden = false;
    // Ended from outside, the dialog is left as it stands: the program ends next.
    bool ended = false;
    // A "Go" by the keyboard leaves the start-up clock to start when the dialog is done.
    bool goClicked = false;
    const window::ModalEnd end = window::ModalLoop(
        form,
        [&] {
            // Comparing Hidden before and after the drawing finds the very frame in which "Go" was
            // pressed, the only one where a left release can be that click.
            const bool shown = !param.Hidden;
            DrawParam(form, param);
            if (shown && param.Hidden)
                goClicked = form.LeftReleasedThisFrame();
        },
        [&] {
            // Once true it stays true and endRequested is not asked again; an empty function
            // counts as no request.
            ended = ended || (endRequested && endRequested());
            return param.Hidden || ended;
        });
    // `ended` is tested as well because the callback above also finishes the loop for an end from
    // outside.
    if (end == window::ModalEnd::Done && !ended && goClicked)
        NoteGo(form);
    form.Hide();
    if (ended)
        return false;
    // Closing the window unloads the dialog, which closes Winsock1 and so frees the station port.
    if (end == window::ModalEnd::Closed) {
        param.Form_Unload();
        return false;
    }
    return true;
}

}  // namespace stations
