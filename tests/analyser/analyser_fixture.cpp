/*
 * Gives each analyser test a known start: SetUp wipes the shared settings, screen, link ring,
 * readings and synthesis state, opens a headless 1400 by 800 window and then runs the analyser's
 * start-up against it. TearDown closes the network server and puts back the real range-control
 * sender. The helpers write voltage samples, serve one window event and read canvas pixels, and
 * all of them rely on SetUp having run.
 */
#include "analyser_fixture.h"

#include <algorithm>
#include <filesystem>

#include "analyser/analysis.h"
#include "analyser/handler.h"
#include "analyser/ranges.h"
#include "analyser/screen.h"
#include "analyser/startup.h"
#include "analyser/synthesis.h"
#include "frame/app.h"
#include "frame/fonts.h"
#include "frame/settings.h"
#include "frame/translate.h"
#include "link/link_state.h"
#include "link/pmx_link.h"
#include "link/pmx_ring.h"
#include "platform/gui.h"
#include "platform/gui_headless.h"
#include "platform/system.h"
#include "screen/hot_zones.h"
#include "screen/surface.h"

namespace zolt::analyser::testing {

void AnalyserTest::SetUp() {
  std::filesystem::create_directories("graphics");
  std::filesystem::create_directory_symlink(ZOLT_ICON_DIR, "graphics/1x");
  platform::headless::Reset();
  frame::AppSettings = {};
  frame::FrameLoopState = {};
  frame::LastWindowEvent = {};
  frame::LoadProgramFonts();
  frame::LoadUiTexts();
  screen::ScreenState = {};
  screen::PointerState = {};
  screen::ClickedZone = 0;
  screen::HotZone.fill({});

  link::PmxRanges = {};
  link::PmxRangeConstants = {};
  link::PmxLinkState = {};
  link::LinkState.Connected = 0;
  link::PmxSampleRingRecord& ring = link::PmxSampleRing;
  ring.PmxWriteBlock = ring.PmxPublishedBlock = 0;
  ring.PmxProcessBlock = ring.PmxLastProcessedBlock = 0;
  ring.PmxLastProcessedStamp = 0;
  std::ranges::fill(link::PmxBlockStamps, 0);  // nothing published
  ring.PmxVoltageGain = ring.PmxCurrentGain = 1.0;
  ring.PmxVoltageOffset = ring.PmxCurrentOffset = 0.0;
  // Each of these tables holds two ring lengths of samples, so the fill covers 2 * PmxRingSamples
  // entries.
  for (double* table : {link::PmxVoltageSamples, link::PmxCurrentSamples, link::PmxFilteredSamples})
    std::fill(table, table + 2 * link::PmxRingSamples, 0.0);
  std::ranges::fill(link::PmxFrameTimes, link::PmxReceivedFrame);  // samples the tests write count as received
  std::ranges::fill(link::PmxBlockConversionKinds, link::PmxNoConversion);
  PmxReadings = {};
  PmxVoltageFilter = {};
  PmxFrequencyState = {};
  PmxGapState = {.Filled = 0};
  ScreenLayout = {};
  ReadoutTiles = {};
  PmxScreenState = {};
  PmxPaintedParts = {};
  SynthComponents = {};
  PmxSynthClock = 0;
  SendCount = 0;
  // Range-control sends only bump SendCount, so tests can count them without a link; TearDown
  // restores the real sender.
  SendRangeControl = [] { ++SendCount; };

  platform::OpenWindow(frame::MainWindow, 0, 0, 1400, 800, "ZOLT", platform::WindowTitleBar);
  StartPowerAnalyser();
}

void AnalyserTest::TearDown() {
  platform::CloseNetworkServer(PmxNetworkServer);
  SendRangeControl = link::SendPowerAnalyserControl;
}

// Uses absolute ring indexes: FillVoltage(40, 3, f) sets samples 40, 41 and 42 to f(40), f(41) and
// f(42).
void FillVoltage(int first, int count, const std::function<double(int)>& volts) {
  for (int i = first; i < first + count; ++i) link::PmxVoltageSamples[i] = volts(i);
}

void ServeNextEvent() {
  // The fetched event is stored where the handler reads it, and then it is served as one pass of
  // the frame loop would.
  frame::LastWindowEvent = platform::WaitWindowEvent(0);
  ServeWindowEvent();
}

platform::Colour Pixel(int x, int y) { return platform::ImagePixel(screen::CanvasImage, x, y); }

}  // namespace zolt::analyser::testing
