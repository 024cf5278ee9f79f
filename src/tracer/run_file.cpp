// Run files and sample runs: the run record and per-step set-up entries made at the start
// of a run, the save of a finished run or of the measured part of one cut short (35 named
// columns, 40 cells a line, every point of every step, written by the CSV writer's line
// rule) as a new file under a number no file holds, and the loading of a stored run,
// however long, into the display copy.
//
// Sections: the file's columns; run record; saving; loading.
#include "tracer/run_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/csv.h"
#include "frame/file_work.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "frame/settings.h"
#include "frame/translate.h"
#include "platform/system.h"
#include "tracer/run_info.h"
#include "tracer/setup.h"
#include "tracer/test_config.h"

namespace zolt::tracer {

// ---- the file's columns ----

namespace {

enum RunFileColumn : int {
  ColStep,
  ColTotalSteps,
  ColEntry,
  ColTotalEntries,
  ColRunStatus,
  ColVR,
  ColVB,
  ColVC,
  ColIR,
  ColIB,
  ColIC,
  ColTIB,
  ColTVB,
  // Per-step set-up, on each step's first line.
  ColCollectorMaxVoltage,
  ColCollectorResistorOhms,
  ColCollectorMaxCurrent,
  ColBaseGateOutputMode,
  ColBaseGateResistorOhms,
  ColBaseGateOffsetCurrent,
  ColBaseGateActiveCurrent,
  ColBaseGateOffsetVoltage,
  ColBaseGateActiveVoltage,
  ColCollectorPulseLength,
  ColBaseGatePulseLength,
  ColSampleRate,
  ColBaseGateClampMode,
  // Run-wide, on the first point line only.
  ColGraphType,
  ColGraphTitle,
  ColNotes,
  ColDate,
  ColTime,
  ColModelID,
  ColFirmwareID,
  ColSerialID,
  ColCalibrationDate,
  NamedColumns,
};

// Every line holds the named columns and five empty cells.
constexpr int RunFileCells = 40;

constexpr const char* ColumnNames[NamedColumns] = {
    "Step",
    "TotalSteps",
    "Entry",
    "TotalEntries",
    "RunStatus",
    "VR_V",
    "VB_V",
    "VC_V",
    "IR_A",
    "IB_A",
    "IC_A",
    "TIB_A",
    "TVB_V",
    "CollectorMaxVoltage",
    "CollectorResistorOhms",
    "CollectorMaxCurrent",
    "BaseGateOutputMode",
    "BaseGateResistorOhms",
    "BaseGateOffsetCurrent",
    "BaseGateActiveCurrent",
    "BaseGateOffsetVoltage",
    "BaseGateActiveVoltage",
    "CollectorPulseLength",
    "BaseGatePulseLength",
    "SampleRate",
    "BaseGateClampMode",
    "GraphType",
    "GraphTitle",
    "Notes",
    "Date",
    "Time",
    "ModelID",
    "FirmwareID",
    "SerialID",
    "CalibrationDate",
};

constexpr int32_t LastRunNumber = 9999;
constexpr int32_t LastDisplayedPoint = DisplayedPointsPerCurve - 1;

std::string Real(double value) { return frame::RealToText(value); }

int32_t ToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string SaveDate(const platform::DateTime& now) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", now.Year);
  return TwoDigits(now.Day) + "/" + TwoDigits(now.Month) + "/" + year;
}

std::string SaveTime(const platform::DateTime& now) {
  return TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second);
}

}  // namespace

// ---- run record ----

void PrepareRunRecord() {
  const TestSetupRecord& t = TestSetup;
  RunInfoRecord& info = RunInfo;
  info.GraphType = TestConfiguration;
  info.GraphTitle = GraphTitleText;
  info.Notes = "Notes here";
  info.ModelID = "KVR820";
  info.FirmwareID = "502-2.s";
  info.SerialID = "0X0X0X";
  info.CalibrationDate = "unknown";
  info.TotalSteps = t.NumberOfSteps;
  info.RunSampleRate = frame::AppSettings.SampleRate;

  // Each sweep steps the base/gate level by one step size from the offset.
  const int32_t lastStep = std::clamp(info.TotalSteps, 0, StepSetupCount - 1);
  for (int32_t i = 0; i <= lastStep; ++i) {
    StepSetup& entry = StepSetups[i];
    entry.FirstDuration = 1.0;
    entry.SecondDuration = 10.0;
    entry.CollectorMaxVoltage = t.SetupCollectorMaxVoltage;
    entry.CollectorMaxCurrent = t.SetupCollectorMaxCurrent;
    entry.CollectorResistorOhms = t.SetupCollectorResistorOhms;
    entry.CollectorCurrentRange = t.SetupCollectorCurrentRange;
    entry.CollectorPulseLength = t.SetupCollectorPulseLength;
    entry.BaseGateResistorOhms = t.SetupBaseGateResistorOhms;
    entry.BaseGateRange = t.SetupBaseGateRange;
    entry.BaseGatePulseLength = t.SetupBaseGatePulseLength;
    entry.BaseGateOutputMode = t.SetupBaseGateOutputMode;
    entry.BaseGateClampMode = frame::AppSettings.ClampModeSetting;
    if (entry.BaseGateOutputMode == "I") {
      entry.BaseGateOffsetCurrent = t.SetupOffsetCurrent;
      entry.BaseGateActiveCurrent = t.SetupOffsetCurrent + t.SetupStepCurrent * i;
      entry.BaseGateOffsetVoltage = 0.0;
      entry.BaseGateActiveVoltage = 0.0;
    } else {
      entry.BaseGateOffsetCurrent = 0.0;
      entry.BaseGateActiveCurrent = 0.0;
      entry.BaseGateOffsetVoltage = t.SetupOffsetVoltage;
      entry.BaseGateActiveVoltage = t.SetupOffsetVoltage + t.SetupStepVoltage * i;
    }

    RunSetupSnapshot& shown = ShownStepSetups[i];
    shown.SampleRate = frame::AppSettings.SampleRate;
    shown.CollectorMaxVoltage = entry.CollectorMaxVoltage;
    shown.CollectorMaxCurrent = entry.CollectorMaxCurrent;
    shown.CollectorResistorOhms = entry.CollectorResistorOhms;
    shown.CollectorCurrentRange = entry.CollectorCurrentRange;
    shown.CollectorPulseLength = entry.CollectorPulseLength;
    shown.BaseGateOutputMode = entry.BaseGateOutputMode;
    shown.BaseGateClampMode = entry.BaseGateClampMode;
    shown.BaseGateResistorOhms = entry.BaseGateResistorOhms;
    shown.BaseGateRange = entry.BaseGateRange;
    shown.BaseGateOffsetCurrent = entry.BaseGateOffsetCurrent;
    shown.BaseGateActiveCurrent = entry.BaseGateActiveCurrent;
    shown.BaseGateOffsetVoltage = entry.BaseGateOffsetVoltage;
    shown.BaseGateActiveVoltage = entry.BaseGateActiveVoltage;
    shown.BaseGatePulseLength = entry.BaseGatePulseLength;
  }
}

// ---- saving ----
//
// A save is made in two halves: the file work (the run's text, the run number, the run
// file and its copy), which reads nothing but the run taken when it ended and may run on
// the file-work thread; and the telling (the log, the messages, the numbers and the "not
// saved" mark), on the main thread once the file work has ended.

namespace {

// What the last saves could not write, each with why, reported after the lock.
struct PendingReport {
  std::string Title;
  std::string Text;
};
std::vector<PendingReport> PendingReports;

// A run to be saved, taken when it ended: its record, its set-up entries and its points,
// either held here (a save on the file-work thread) or seen in the display copy (a save
// made at once), with the folders it goes to.
struct RunToSave {
  RunInfoRecord Info;
  StepSetup Steps[StepSetupCount];
  std::vector<SweepPoint> Held[MaxCurves];
  const SweepPoint* Points[MaxCurves] = {};
  int32_t LastEntry[MaxCurves] = {};
  platform::DateTime Saved;
  std::string Incomplete;  // why a run that ended early did so; empty for a whole run
  int32_t HighestKnown = 1;
  bool Copies = false;
  std::string CopyFolder;
};

// Takes the run on display (in place: the points of a held run are seen through Points).
void TakeRunOnDisplay(RunToSave& run, bool hold, const std::string& incomplete) {
  run.Info = RunInfo;
  std::copy(std::begin(StepSetups), std::end(StepSetups), std::begin(run.Steps));
  const int32_t lastStep = std::clamp(RunInfo.TotalSteps, 0, MaxCurves - 1);
  for (int32_t step = 0; step <= lastStep; ++step) {
    const int32_t last = std::clamp(DisplayedSweeps.TotalEntries[step], 0, LastDisplayedPoint);
    run.LastEntry[step] = last;
    const SweepPoint* points = DisplayedSweeps.Point[step];
    if (hold) {
      run.Held[step].assign(points, points + last + 1);
      points = run.Held[step].data();
    }
    run.Points[step] = points;
  }
  run.Saved = platform::LocalDateTime();
  run.Incomplete = incomplete;
  run.HighestKnown = SampleRunCount;
  run.Copies = frame::ToLower(frame::AppSettings.SaveCSVFileEnabled) == "yes";
  run.CopyFolder = frame::SettingFolderPath(frame::AppSettings.SaveCSVFileLocation);
}

// The cells of one point line. The set-up columns are filled on each step's first line
// and the run-wide ones on the run's first line; elsewhere they are empty.
void FillPointCells(std::string (&cells)[RunFileCells], const RunToSave& run, int32_t step, int32_t entry) {
  const RunInfoRecord& info = run.Info;
  const SweepPoint& point = run.Points[step][entry];
  cells[ColStep] = std::to_string(step);
  cells[ColTotalSteps] = std::to_string(info.TotalSteps);
  cells[ColEntry] = std::to_string(entry);
  cells[ColTotalEntries] = std::to_string(run.LastEntry[step]);
  cells[ColRunStatus] = std::to_string(point.RunStatus);
  cells[ColVR] = Real(point.VR_V);
  cells[ColVB] = Real(point.VB_V);
  cells[ColVC] = Real(point.VC_V);
  cells[ColIR] = Real(point.IR_A);
  cells[ColIB] = Real(point.IB_A);
  cells[ColIC] = Real(point.IC_A);
  cells[ColTIB] = Real(point.TIB_A);
  cells[ColTVB] = Real(point.TVB_V);
  for (int column = ColCollectorMaxVoltage; column < RunFileCells; ++column) cells[column].clear();
  if (entry != 0) return;

  const StepSetup& s = run.Steps[step];
  cells[ColCollectorMaxVoltage] = Real(s.CollectorMaxVoltage);
  cells[ColCollectorResistorOhms] = Real(s.CollectorResistorOhms);
  cells[ColCollectorMaxCurrent] = Real(s.CollectorMaxCurrent);
  cells[ColBaseGateOutputMode] = s.BaseGateOutputMode;
  cells[ColBaseGateResistorOhms] = Real(s.BaseGateResistorOhms);
  cells[ColBaseGateOffsetCurrent] = Real(s.BaseGateOffsetCurrent);
  cells[ColBaseGateActiveCurrent] = Real(s.BaseGateActiveCurrent);
  cells[ColBaseGateOffsetVoltage] = Real(s.BaseGateOffsetVoltage);
  cells[ColBaseGateActiveVoltage] = Real(s.BaseGateActiveVoltage);
  cells[ColCollectorPulseLength] = Real(s.CollectorPulseLength);
  cells[ColBaseGatePulseLength] = Real(s.BaseGatePulseLength);
  cells[ColSampleRate] = Real(info.RunSampleRate);
  cells[ColBaseGateClampMode] = s.BaseGateClampMode;
  if (step != 0) return;

  cells[ColGraphType] = std::to_string(info.GraphType);
  cells[ColGraphTitle] = info.GraphTitle;
  cells[ColNotes] = info.Notes;
  cells[ColDate] = SaveDate(run.Saved);
  cells[ColTime] = SaveTime(run.Saved);
  cells[ColModelID] = info.ModelID;
  cells[ColFirmwareID] = info.FirmwareID;
  cells[ColSerialID] = info.SerialID;
  cells[ColCalibrationDate] = info.CalibrationDate;
}

// The run file: the header and one line per point, every point of every step. It is
// written by the CSV writer's line rule but not through the shared grid, whose rows could
// not hold a long run.
std::string RunFileText(const RunToSave& run) {
  std::string cells[RunFileCells];
  for (int column = 0; column < NamedColumns; ++column) cells[column] = ColumnNames[column];
  const int32_t lastStep = std::clamp(run.Info.TotalSteps, 0, MaxCurves - 1);
  size_t lines = 1;
  for (int32_t step = 0; step <= lastStep; ++step) lines += static_cast<size_t>(run.LastEntry[step]) + 1;

  std::string text;
  text.reserve(lines * 160);  // a point line takes about 135 bytes
  frame::AppendCsvLine(text, ',', cells, RunFileCells);
  for (int32_t step = 0; step <= lastStep; ++step) {
    for (int32_t entry = 0; entry <= run.LastEntry[step]; ++entry) {
      FillPointCells(cells, run, step, entry);
      frame::AppendCsvLine(text, ',', cells, RunFileCells);
    }
  }
  return text;
}

// The run numbers a save tries, in order, each free when the folder was looked at: from one
// above the highest known up to the last run number, or, when the last is taken (a stray
// file named 9999.csv, say), from one above the highest run below the numbers taken at
// the top; then the free numbers below, so that no run is lost while a number is free.
std::vector<int32_t> RunNumbersToTry(int32_t highestKnown, const std::vector<bool>& used) {
  int32_t start = highestKnown + 1;
  if (start > LastRunNumber) {
    int32_t below = LastRunNumber;
    while (below >= 1 && used[static_cast<size_t>(below)]) --below;
    while (below >= 1 && !used[static_cast<size_t>(below)]) --below;
    start = std::max(below, 1) + 1;
  }
  std::vector<int32_t> numbers;
  for (int32_t n = start; n <= LastRunNumber; ++n)
    if (!used[static_cast<size_t>(n)]) numbers.push_back(n);
  for (int32_t n = 1; n < start; ++n)
    if (!used[static_cast<size_t>(n)]) numbers.push_back(n);
  return numbers;
}

// The names of those numbers, for WriteNewFile; `number` follows the name last given, so
// it holds the one taken (or the one the file was to take).
std::function<std::string(int)> RunFileNamesOf(const std::vector<int32_t>& numbers, int32_t& number) {
  return [&numbers, &number](int k) {
    if (k >= static_cast<int>(numbers.size())) return std::string();
    number = numbers[static_cast<size_t>(k)];
    return frame::MakeCsvFileName(number);
  };
}

// The names a copy of run `number` may take in the copy folder: the run's own name, then
// the same with "-2", "-3" ... before ".csv", so that a file already there is kept and the
// copy still carries its run's number (later copies keep their own names).
constexpr int CopyNameVariants = 1000;

std::function<std::string(int)> CopyNamesOf(int32_t number) {
  return [number](int k) {
    if (k >= CopyNameVariants) return std::string();
    const std::string name = frame::MakeCsvFileName(number);
    if (k == 0) return name;
    return name.substr(0, name.size() - 4) + "-" + std::to_string(k + 1) + ".csv";
  };
}

// One file of a save: the run file or its copy.
struct FileOfRun {
  platform::NewFileResult Result = platform::NewFileResult::Failed;
  std::string Path;   // the file written, or the one it was to be
  std::string Cause;  // the system's words, when it was not written
  std::string Kept;   // a copy under another name: the older file kept under the run's
};

// What a save's file work did, for the telling.
struct SaveOutcome {
  int32_t Number = 0;   // the run number taken, or the one the file was to take
  int32_t Highest = 0;  // the highest known before: a number not above it was a free one below
  FileOfRun Run;
  bool Copied = false;  // a copy was tried: copies on, into a folder other than the run folder
  FileOfRun Copy;
};

// The copy of run `number` into the chosen folder, where a file under the run's name is
// kept. A copy folder that is the run folder itself already holds the run.
void CopyRun(const std::string& text, int32_t number, const std::string& folder, SaveOutcome& out) {
  if (platform::SamePlace(folder.empty() ? "." : folder, SampleRunFolder)) return;
  out.Copied = true;
  const std::string name = frame::MakeCsvFileName(number);
  std::string taken;
  out.Copy.Result = platform::WriteNewFile(folder, text, CopyNamesOf(number), taken);
  out.Copy.Path = platform::PathInFolder(folder, taken);
  if (out.Copy.Result != platform::NewFileResult::Written)
    out.Copy.Cause = platform::LastFileError();
  else if (taken != name)
    out.Copy.Kept = platform::PathInFolder(folder, name);
}

// A save is two pieces of file work, each told when it ends: the run file, which the run
// on display takes as soon as it is written, and then the copy, which a slow copy folder
// may hold up for longer. The failures are told with the copy, in one message.
struct SaveWork {
  RunToSave Run;
  std::string Text;  // the run file's text, from the first piece to the second
  SaveOutcome Out;
};

// The first piece, on any thread: it reads only the run given and the run folder.
void WriteRunFile(SaveWork& work) {
  work.Text = RunFileText(work.Run);

  // The run takes the first number free above the highest known; the folder is looked at
  // too, where only names of run numbers count. A number is taken only where its name is
  // free, so that no file is ever replaced: a name that another program took meanwhile,
  // or that a folder holds, is passed over.
  const std::vector<bool> used = frame::FindCsvNumbersInUse(SampleRunFolder);
  int32_t highest = std::clamp(work.Run.HighestKnown, 1, LastRunNumber);
  for (int32_t n = LastRunNumber; n > highest; --n) {
    if (used[static_cast<size_t>(n)]) {
      highest = n;
      break;
    }
  }
  const std::vector<int32_t> numbers = RunNumbersToTry(highest, used);
  SaveOutcome& out = work.Out;
  out.Number = numbers.empty() ? highest : numbers.front();
  out.Highest = highest;
  std::string name;
  out.Run.Result = platform::WriteNewFile(SampleRunFolder, work.Text, RunFileNamesOf(numbers, out.Number), name);
  out.Run.Path = SampleRunFolder + "/" + name;
  if (out.Run.Result != platform::NewFileResult::Written) out.Run.Cause = platform::LastFileError();
}

// The second piece: the copy, which keeps the run where the run folder could not.
void WriteRunCopy(SaveWork& work) {
  if (work.Run.Copies) CopyRun(work.Text, work.Out.Number, work.Run.CopyFolder, work.Out);
  work.Text = std::string();
  platform::ReleaseFreedMemory();
  platform::Delay(100);
}

void LogSaved(const std::string& path, const std::string& text) { frame::ReportMessage("Run", path, text); }

// Why a file of the run was not written: what could not be written where, with the
// system's cause; a part left under the name is told, with when it goes.
std::string NotWritten(const char* what, const FileOfRun& file) {
  using frame::Translate;
  std::string text = Translate(what) + " " + file.Path + ": " + file.Cause;
  if (file.Result == platform::NewFileResult::PartLeft)
    text += "; " + Translate("the part written stays under that name until its folder answers again, and is then removed");
  return text;
}

// The first piece told, on the main thread. `shown`: the display still holds the run
// saved (nothing else was browsed to, no run started since), which then takes the file.
void TellRunFile(const SaveWork& work, bool shown) {
  const SaveOutcome& out = work.Out;
  if (out.Run.Result != platform::NewFileResult::Written) return;
  SampleRunCount = out.Number;
  if (shown) {
    SampleRunNumber = out.Number;
    DisplayedRunFile = out.Number;
    DisplayedRunPath = out.Run.Path;
  }
  const std::string& incomplete = work.Run.Incomplete;
  std::string saved = incomplete.empty() ? "The run was saved." : "The run was saved incomplete: " + incomplete + ".";
  if (out.Number <= out.Highest)
    saved += " No run number above " + std::to_string(out.Highest) + " is free, so the run took the free number " +
             std::to_string(out.Number) + " below it.";
  LogSaved(out.Run.Path, saved);
}

// The second piece told: the copy, and what of the run was not written.
void TellRunCopy(const SaveWork& work) {
  using frame::Translate;
  const SaveOutcome& out = work.Out;
  const bool written = out.Run.Result == platform::NewFileResult::Written;
  std::string copy;
  if (out.Copied && out.Copy.Result != platform::NewFileResult::Written)
    copy = NotWritten("The copy of the run could not be written to", out.Copy) + ".";
  if (out.Copied && !out.Copy.Kept.empty())
    LogSaved(out.Copy.Path, out.Copy.Kept + " was there already and is kept; the copy of " +
                                (written ? out.Run.Path : std::string("the run")) + " was written as " + out.Copy.Path +
                                ".");
  if (written) {
    if (!copy.empty())
      PendingReports.push_back({Translate("Run copy not saved"), Translate("The run was saved as") + " " + out.Run.Path + ". " + copy});
    return;
  }
  if (out.Copied && copy.empty()) copy = Translate("A copy of the run was saved as") + " " + out.Copy.Path + ".";
  const std::string what = out.Run.Result == platform::NewFileResult::NoNameFree
                               ? Translate("There is no free run number left in") + " " + SampleRunFolder + "/"
                               : NotWritten("The run could not be written to", out.Run);
  PendingReports.push_back({Translate("Run file not saved"),
                            what + ". " + Translate("The run stays on display.") + (copy.empty() ? copy : " " + copy)});
}

}  // namespace

void SaveRunCsvFile(const std::string& incomplete) {
  SaveWork work;
  TakeRunOnDisplay(work.Run, false, incomplete);
  WriteRunFile(work);
  TellRunFile(work, true);
  WriteRunCopy(work);
  TellRunCopy(work);
}

void QueueRunSave(const std::string& incomplete) {
  auto work = std::make_shared<SaveWork>();
  TakeRunOnDisplay(work->Run, true, incomplete);
  const uint64_t ticket = ShownRunTicket;
  const std::string ended = " of the run completed at " + SaveTime(work->Run.Saved);
  frame::QueueFileWork({"the save" + ended, [work] { WriteRunFile(*work); },
                        [work, ticket] { TellRunFile(*work, ticket == ShownRunTicket); }});
  frame::QueueFileWork({"the copy" + ended, [work] { WriteRunCopy(*work); },
                        [work] {
                          TellRunCopy(*work);
                          ReportUnsavedRunFiles();
                        }});
}

void ReportUnsavedRunFiles() {
  std::vector<PendingReport> reports;
  reports.swap(PendingReports);
  for (const PendingReport& report : reports) frame::ReportMessage("Error", report.Title, report.Text);
}

// ---- loading ----
//
// A load shows what the file holds and nothing else: the display, the run-wide fields and
// the shown set-ups are cleared first; blank lines are no points; a point the file does
// not hold reads as not finite, which the graph leaves as a gap; and a file that names
// more steps or points than it holds is shown with what it holds, the user told once.

namespace {

// The longest run, 25 steps of 10,001 points, makes a file of about 35 MB: a file longer
// than this cannot be a run and is not read.
constexpr size_t LargestRunFile = size_t{64} << 20;
constexpr const char* LargestRunFileText = "64 MB";

// Which points of each curve the file holds, one bit a point.
constexpr int HeldWords = (DisplayedPointsPerCurve + 63) / 64;
uint64_t HeldPoints[MaxCurves][HeldWords];

bool Held(int c, int p) { return (HeldPoints[c][p >> 6] >> (p & 63)) & 1u; }
void Hold(int c, int p) { HeldPoints[c][p >> 6] |= uint64_t{1} << (p & 63); }

// The run on display before anything of a file is read: no points, and the fields a file
// sets back at their start values (the two ranges no file holds are kept).
void ClearShownRun() {
  for (int32_t& total : DisplayedSweeps.TotalEntries) total = 0;
  ++DisplayedSweepsRevision;
  RunInfoRecord info;
  info.TotalSteps = RunInfo.TotalSteps;
  info.RunSampleRate = RunInfo.RunSampleRate;
  RunInfo = info;
  for (RunSetupSnapshot& shown : ShownStepSetups) {
    RunSetupSnapshot cleared;
    cleared.CollectorCurrentRange = shown.CollectorCurrentRange;
    cleared.BaseGateRange = shown.BaseGateRange;
    shown = cleared;
  }
}

// Each line of the text that is not blank, until `read` gives false. A line ends at CR,
// LF, CR LF or NUL, so a CR LF at the end or CRs doubled by an editor make no line.
template <typename Read>
void ForEachLine(std::string_view text, Read read) {
  const size_t size = text.size();
  for (size_t begin = 0; begin < size;) {
    size_t end = begin;
    while (end < size && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
    const std::string_view line = text.substr(begin, end - begin);
    if (!frame::IsBlankLine(line) && !read(line)) return;
    begin = end + 1;
  }
}

// A line's cells 0..NamedColumns-1 as the CSV splitter takes them; cells the line does not
// reach are empty. A line without a double quote is cut at its commas in place; one with
// a quote goes through the splitter, whose fields the views then show until the next
// line.
using LineCells = std::string_view[NamedColumns];

void SplitRunFileLine(std::string_view line, LineCells& cells) {
  if (line.find('"') != std::string_view::npos) {
    frame::SplitCsvLine(line);
    for (int column = 0; column < NamedColumns; ++column) cells[column] = frame::CsvFields[column];
    return;
  }
  size_t at = 0;
  for (int column = 0; column < NamedColumns; ++column) {
    if (at > line.size()) {
      cells[column] = {};
      continue;
    }
    const size_t comma = std::min(line.find(',', at), line.size());
    cells[column] = line.substr(at, comma - at);
    at = comma + 1;
  }
}

// Whether a line is the header of a run file: its first cells are the first column names
// (a byte-order mark an editor put before them is passed over).
bool IsRunFileHeader(const LineCells& f) {
  std::string_view first = f[ColStep];
  if (first.starts_with("\xEF\xBB\xBF")) first.remove_prefix(3);
  return first == ColumnNames[ColStep] && f[ColTotalSteps] == ColumnNames[ColTotalSteps] &&
         f[ColEntry] == ColumnNames[ColEntry] && f[ColTotalEntries] == ColumnNames[ColTotalEntries];
}

int32_t ClampedInteger(std::string_view cell, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<int64_t>(frame::ParseInteger(cell), low, high));
}

// The set-up cells of a step's first line, and the run-wide cells of the run's first.
void StoreStepSetup(int c, const LineCells& f) {
  RunSetupSnapshot& shown = ShownStepSetups[c];
  shown.CollectorMaxVoltage = frame::ParseStoredReal(f[ColCollectorMaxVoltage]);
  shown.CollectorResistorOhms = frame::ParseStoredReal(f[ColCollectorResistorOhms]);
  shown.CollectorMaxCurrent = frame::ParseStoredReal(f[ColCollectorMaxCurrent]);
  shown.BaseGateOutputMode = f[ColBaseGateOutputMode];
  shown.BaseGateResistorOhms = frame::ParseStoredReal(f[ColBaseGateResistorOhms]);
  shown.BaseGateOffsetCurrent = frame::ParseStoredReal(f[ColBaseGateOffsetCurrent]);
  shown.BaseGateActiveCurrent = frame::ParseStoredReal(f[ColBaseGateActiveCurrent]);
  shown.BaseGateOffsetVoltage = frame::ParseStoredReal(f[ColBaseGateOffsetVoltage]);
  shown.BaseGateActiveVoltage = frame::ParseStoredReal(f[ColBaseGateActiveVoltage]);
  shown.CollectorPulseLength = frame::ParseStoredReal(f[ColCollectorPulseLength]);
  shown.BaseGatePulseLength = frame::ParseStoredReal(f[ColBaseGatePulseLength]);
  shown.SampleRate = frame::ParseStoredReal(f[ColSampleRate]);
  shown.BaseGateClampMode = f[ColBaseGateClampMode];
  if (c != 0) return;
  RunInfoRecord& info = RunInfo;
  info.GraphType = ToInt32(frame::ParseInteger(f[ColGraphType]));
  info.GraphTitle = f[ColGraphTitle];
  info.Notes = f[ColNotes];
  info.Date = f[ColDate];
  info.Time = f[ColTime];
  info.ModelID = f[ColModelID];
  info.FirmwareID = f[ColFirmwareID];
  info.SerialID = f[ColSerialID];
  info.CalibrationDate = f[ColCalibrationDate];
}

// A value cell left empty (a line cut short) holds no value either.
double PointValueCell(std::string_view cell) {
  return cell.empty() ? std::numeric_limits<double>::quiet_NaN() : frame::ParseStoredReal(cell);
}

void StorePoint(SweepPoint& point, const LineCells& f) {
  point.RunStatus = ToInt32(frame::ParseInteger(f[ColRunStatus]));
  point.VR_V = PointValueCell(f[ColVR]);
  point.VB_V = PointValueCell(f[ColVB]);
  point.VC_V = PointValueCell(f[ColVC]);
  point.IR_A = PointValueCell(f[ColIR]);
  point.IB_A = PointValueCell(f[ColIB]);
  point.IC_A = PointValueCell(f[ColIC]);
  point.TIB_A = PointValueCell(f[ColTIB]);
  point.TVB_V = PointValueCell(f[ColTVB]);
}

// Fills the gaps of the points on display with missing points, and counts what the
// file's lines name against what it holds.
RunFileShortfall CloseGaps(int32_t namedLastStep, const int32_t (&namedLastEntry)[MaxCurves]) {
  RunFileShortfall shortfall;
  shortfall.StepsNamed = namedLastStep + 1;
  const SweepPoint missing = MissingSweepPoint();
  for (int c = 0; c < MaxCurves; ++c) {
    const int32_t last = std::max(DisplayedSweeps.TotalEntries[c], 0);
    const int32_t named = namedLastEntry[c];
    bool anyHeld = false;
    int64_t heldNamed = 0;
    for (int32_t p = 0; p <= std::max(last, named); ++p) {
      const bool held = Held(c, p);
      if (!held && p <= last) DisplayedSweeps.Point[c][p] = missing;
      anyHeld |= held;
      heldNamed += held && p <= named;
    }
    if (!anyHeld) {
      shortfall.StepsMissing += c <= namedLastStep;
    } else if (named >= 0) {
      shortfall.PointsNamed += named + 1;
      shortfall.PointsMissing += named + 1 - heldNamed;
    }
  }
  return shortfall;
}

// What was told of each file, so that a file is told once while the program runs, however
// often it is visited: keyed by the file's version, its path and the text.
std::set<std::string> Told;

void TellOnce(const std::string& version, const std::string& path, const std::string& type, const std::string& title,
              const std::string& text) {
  if (Told.insert(version + "\n" + path + "\n" + type + "\n" + title + "\n" + text).second)
    frame::ReportMessage(type, title, text);
}

void ReportShortfall(const std::string& version, const std::string& path, const RunFileShortfall& s) {
  using frame::Translate;
  std::string missing;
  if (s.StepsMissing > 0)
    missing += std::to_string(s.StepsMissing) + " " + Translate("of") + " " + std::to_string(s.StepsNamed) + " " +
               Translate("steps missing");
  if (s.PointsMissing > 0)
    missing += (missing.empty() ? "" : ", ") + std::to_string(s.PointsMissing) + " " + Translate("of") + " " +
               std::to_string(s.PointsNamed) + " " + Translate("points missing");
  TellOnce(version, path, "Warning", Translate("Run file incomplete"),
           path + " " + Translate("holds less than it names") + ": " + missing + ". " + Translate("What it holds is shown."));
}

// A stored run as the file work found it: the run number it comes to, the file's path,
// and its bytes or why there are none.
struct StoredRun {
  int32_t Number = 1;
  int32_t Highest = -1;  // the highest run number, when the folder was looked at for it
  std::string Path;
  platform::FileRead Read = platform::FileRead::CannotOpen;
  std::string Bytes;
  std::string Cause;         // why it could not be read
  bool NameHeld = false;     // something is there under the name (a file, a folder)
  std::string Version;       // the file's version, to tell of it once
};

// The file work of a load, on any thread: the bytes of a run file.
void ReadStoredFile(StoredRun& run) {
  // A file that is missing, too long to be a run or holding none leaves the display cleared.
  run.Read = platform::ReadFileBytesUpTo(run.Path, run.Bytes, LargestRunFile);
  if (run.Read == platform::FileRead::CannotOpen) {
    run.Cause = platform::LastFileError();
    run.NameHeld = platform::FileExists(run.Path) || platform::FolderExists(run.Path);
  }
  run.Version = platform::FileVersion(run.Path);
}

// The file work of browsing to run `number`: the numbers above the highest known are
// looked for in the folder (a number above the highest there is comes down to it), and
// the run is read from the name the folder holds it under.
StoredRun ReadStoredRun(int32_t number, int32_t count) {
  StoredRun run;
  if (number > count) {
    run.Highest = frame::FindHighestCsvNumber(SampleRunFolder);
    number = std::min(number, run.Highest);
  }
  run.Number = std::max(number, 1);
  run.Path = SampleRunFolder + "/" + frame::FindCsvFileName(SampleRunFolder, run.Number);
  ReadStoredFile(run);
  return run;
}

// Shows the run read, on the main thread, and tells what is wrong with its file, once.
bool ShowRunFile(StoredRun& run) {
  const RunFileShortfall shortfall =
      ReadRunCsvText(run.Read == platform::FileRead::Done ? run.Bytes : std::string_view());
  run.Bytes = std::string();
  platform::ReleaseFreedMemory();
  using frame::Translate;
  const std::string& path = run.Path;
  if (run.Read == platform::FileRead::TooLarge) {
    TellOnce(run.Version, path, "Error", Translate("Run file not loaded"),
             path + ": " + Translate("too large to be a run file") + " (> " + LargestRunFileText + ").");
  } else if (run.Read == platform::FileRead::CannotOpen && run.NameHeld) {
    // A name that is there but cannot be read (no permission, a folder in its place) says why.
    TellOnce(run.Version, path, "Error", Translate("Run file not loaded"), path + ": " + run.Cause + ".");
  } else if (run.Read == platform::FileRead::Done && !shortfall.HoldsRun) {
    TellOnce(run.Version, path, "Warning", Translate("Run file not loaded"), path + ": " + Translate("holds no run") + ".");
  } else if (shortfall.StepsMissing > 0 || shortfall.PointsMissing > 0) {
    ReportShortfall(run.Version, path, shortfall);
  }
  return run.Read == platform::FileRead::Done && shortfall.HoldsRun;
}

// The run browsed to, shown with its title, its configuration (but at start-up, whose
// configuration stands) and no device preset.
void ShowStoredRun(StoredRun& run, bool keepConfiguration) {
  if (run.Highest >= 0) SampleRunCount = run.Highest;
  SampleRunNumber = run.Number;
  const bool read = ShowRunFile(run);
  DisplayedRunFile = read ? SampleRunNumber : NoRunFile;
  DisplayedRunPath = read ? run.Path : std::string();

  GraphTitleText = RunInfo.GraphTitle;
  if (!keepConfiguration) {
    TestConfiguration = RunInfo.GraphType;
    ApplyTestConfiguration(TestConfiguration);
  }
  SetDeviceType("");

  LastSampleCurve = MaxCurves - 1;
  for (int c = 0; c < MaxCurves; ++c) {
    if (DisplayedSweeps.TotalEntries[c] == 0) {
      LastSampleCurve = c - 1;
      break;
    }
  }
}

}  // namespace

void LoadSampleRun() {
  StoredRun run = ReadStoredRun(SampleRunNumber, SampleRunCount);
  ShowStoredRun(run, false);
}

void RequestSampleRun(bool startUp) {
  SampleRunNumber = std::max(SampleRunNumber, 1);
  const uint64_t ticket = ++ShownRunTicket;
  auto run = std::make_shared<StoredRun>();
  const int32_t number = SampleRunNumber, count = SampleRunCount;
  frame::QueueFileWork({"the reading of stored run " + std::to_string(number),
                        [run, number, count] { *run = ReadStoredRun(number, count); },
                        [run, ticket, startUp] {
                          if (ticket == ShownRunTicket) ShowStoredRun(*run, startUp);
                        }});
}

bool ReadRunCsvFile(const std::string& path) {
  StoredRun run;
  run.Path = path;
  ReadStoredFile(run);
  return ShowRunFile(run);
}

RunFileShortfall ReadRunCsvText(std::string_view text) {
  ClearShownRun();
  std::memset(HeldPoints, 0, sizeof HeldPoints);
  int32_t namedLastStep = -1;
  int32_t namedLastEntry[MaxCurves];
  std::fill(std::begin(namedLastEntry), std::end(namedLastEntry), -1);
  bool firstLine = true;
  bool anyPoint = false;
  LineCells f;

  ForEachLine(text, [&](std::string_view line) {
    SplitRunFileLine(line, f);
    // A file that does not begin with the header is no run file; the header holds no
    // point, nor does any other line without a step and a point number.
    if (std::exchange(firstLine, false) && !IsRunFileHeader(f)) return false;
    if (!frame::BeginsWithNumber(f[ColStep]) || !frame::BeginsWithNumber(f[ColEntry])) return true;
    const int64_t curve = frame::ParseInteger(f[ColStep]);
    const int64_t entry = frame::ParseInteger(f[ColEntry]);
    // Lines that name a curve or point the display does not have are left out.
    if (curve < 0 || curve >= MaxCurves || entry < 0 || entry > LastDisplayedPoint) return true;
    const int c = static_cast<int>(curve);
    const int p = static_cast<int>(entry);

    namedLastStep = std::max(namedLastStep, ClampedInteger(f[ColTotalSteps], -1, MaxCurves - 1));
    namedLastEntry[c] = std::max(namedLastEntry[c], ClampedInteger(f[ColTotalEntries], -1, LastDisplayedPoint));
    if (DisplayedSweeps.TotalEntries[c] < p) DisplayedSweeps.TotalEntries[c] = p;
    if (p == 0) StoreStepSetup(c, f);
    StorePoint(DisplayedSweeps.Point[c][p], f);
    Hold(c, p);
    anyPoint = true;
    return true;
  });
  RunFileShortfall shortfall = CloseGaps(namedLastStep, namedLastEntry);
  shortfall.HoldsRun = anyPoint;
  return shortfall;
}

}  // namespace zolt::tracer
