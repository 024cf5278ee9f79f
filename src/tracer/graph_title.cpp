// The graph-title window: its controls, and "Update" storing the title (written into the
// run file by the file work).
#include "tracer/graph_title.h"

#include <memory>
#include <string>

#include "frame/app.h"
#include "frame/csv.h"
#include "frame/file_work.h"
#include "frame/log.h"
#include "frame/translate.h"
#include "platform/gui.h"
#include "platform/system.h"
#include "screen/colours.h"
#include "frame/modal_window.h"
#include "tracer/run_file.h"

namespace zolt::tracer {

namespace {

constexpr int WindowWidth = 720, WindowHeight = 320;
constexpr int TitleField = 303, CancelButton = 304, UpdateButton = 305;
constexpr int HeadingText = 328, NoteText = 329, LabelText = 330;

void MakeControls() {
  using frame::Translate;
  platform::TextGadget(HeadingText, GraphTitleWindow, 24, 27, 672, 20,
                       Translate("Modify Graph Title and options"), platform::GadgetCentred);
  platform::SetGadgetBackColour(HeadingText, screen::ColourScheme.SettingsHeadingColour);
  platform::TextGadget(NoteText, GraphTitleWindow, 24, 51, 672, 20,
                       Translate("Note: This will modify the 'GraphTitle' field in the CSV file "
                                 "in the '/sampleruns_KVR' folder only."),
                       platform::GadgetCentred);
  platform::TextGadget(LabelText, GraphTitleWindow, 24, 75, 96, 20, Translate("Graph Title") + " --->");
  platform::StringGadget(TitleField, GraphTitleWindow, 120, 72, 480, 20, "--");
  platform::ButtonGadget(UpdateButton, GraphTitleWindow, 120, 120, 120, 40, Translate("Update"));
  platform::ButtonGadget(CancelButton, GraphTitleWindow, 480, 120, 120, 40, Translate("Cancel"));
}

// The title written into the file that holds the run on display, by the file work; when
// that has ended, the title is kept for the graph and later runs, or the user is told why
// the file did not take it and the graph goes on showing the title the file holds. A
// title written after the display was given another run is not shown for that one.
void WriteTitle(const std::string& path, const std::string& title) {
  struct Update {
    frame::CellUpdate Result = frame::CellUpdate::Failed;
    std::string Cause;
  };
  auto update = std::make_shared<Update>();
  const uint64_t ticket = ShownRunTicket;
  frame::QueueFileWork({"the title's update of " + path,
                        [update, path, title] {
                          update->Result = frame::UpdateCsvCell(path, "GraphTitle", 1, title);
                          update->Cause = platform::LastFileError();
                        },
                        [update, path, title, ticket] {
                          using frame::Translate;
                          if (update->Result == frame::CellUpdate::Written) {
                            if (ticket == ShownRunTicket) GraphTitleText = title;
                            return;
                          }
                          frame::ReportMessage(
                              "Error", Translate("Title not written"),
                              Translate("The title could not be written into") + " " + path + ": " +
                                  (update->Result == frame::CellUpdate::NoCell
                                       ? Translate("its first data line holds no title cell")
                                       : update->Cause) +
                                  ". " + Translate("The graph shows the title the file holds."));
                        }});
}

// The title as typed (no trimming, no limit): kept for the graph and later runs, and
// written into the file that holds the run on display, whose other bytes stay as they
// are. A run on display that no file holds takes it for later runs only. A file that
// cannot take it (write-protected, a full disk ...) is left as it is.
void StoreTitle() {
  const std::string title = platform::GetGadgetText(TitleField);
  if (DisplayedRunFile > 0) {
    WriteTitle(DisplayedRunPath, title);
    return;
  }
  GraphTitleText = title;
}

bool OnGadget(const platform::WindowEvent& event) {
  if (event.Gadget == UpdateButton) {
    StoreTitle();
    return true;
  }
  return event.Gadget == CancelButton;
}

}  // namespace

void OpenGraphTitleWindow() {
  if (!platform::OpenWindow(GraphTitleWindow, 0, 0, WindowWidth, WindowHeight,
                            frame::Translate("Graph Title"),
                            platform::WindowTitleBar | platform::WindowSystemMenu |
                                platform::WindowCentred,
                            frame::MainWindow)) {
    frame::ReportMessage("Error", "", "KVR820_GraphTitleWindow won't start");
    return;
  }
  frame::LoadLanguageTable(frame::LanguagesFile);
  MakeControls();
  platform::SetGadgetText(TitleField, GraphTitleText);
  frame::RunModalWindow(GraphTitleWindow, OnGadget);
  frame::CloseModalWindow(GraphTitleWindow);
}

}  // namespace zolt::tracer
