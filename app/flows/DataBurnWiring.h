#pragma once
// Plugs the data and image flows into the main window: its Burn, Save image and Burn image
// actions (a command word BISO arrives through Burn image with the path), the burn-mode choice,
// and the log lines it writes, which go to the progress window too while one is open.

namespace quillmere {

class DataBurnFlow;
class IDataJobDrive;
class TFormMasterKVX;

struct DataBurnPlugIn
{
    DataBurnFlow* flow = nullptr;
    IDataJobDrive* drive = nullptr;
};

// Both live as long as the main window.
DataBurnPlugIn PlugInDataBurn(TFormMasterKVX& main);

} // namespace quillmere
