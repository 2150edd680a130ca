// The pass timer and the performance log, driven as a host drives the
// effect, with the log's clock driven by the test (no waiting for its 3 s
// and 5 s rules). Runs with FX_PASS_TIMES set and the folder variables
// cleared (see CMakeLists.txt); the second KyrFX folder has a non-ASCII name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "effects/KETA_Strataflux.h"
#include "framework/Diagnostics.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/HeadlessGL.h"
#include "hostcore/HostGL.h"
#include "hostcore/Instance.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"
#include "sdk/FFGLPluginInfo.h"
#include "support/GLTestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kW = 96;
constexpr uint32_t kH = 54;

// One effect instance with its input and output, drawn as a host does.
struct Instance {
    KETA_Strataflux fx;
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;

    Instance() {
        testenv::Context();
        const FFGLViewportStruct viewport{0, 0, kW, kH};
        EXPECT_EQ(fx.InitGL(&viewport), ffgl::kSuccess);
        input.Create(kW, kH, hostcore::ToBottomUp(hostcore::DemoPerformer(kW, kH, 0.5)).data());
        output.Create(kW, kH);
    }
    ~Instance() { fx.DeInitGL(); }
    FFResult Frame(double t, bool withInput = true) { return hostcore::FrameInProcess(fx, input, output, t, withInput); }
};

std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The record the log's lines name, registered as the plugin registers it.
FFResult CreateEffect(CFFGLPlugin** out) {
    *out = new KETA_Strataflux();
    return ffgl::kSuccess;
}
const CFFGLPluginInfo g_info(CreateEffect, "KX3T", "Kyr Strataflux", 2, 1, 1, 0, ffgl::kEffect, "", "");

double g_now = 0.0;
double DrivenClock() { return g_now; }

// The KyrFX folders are listed once per process, at the first frame: the
// folders the tests use are set before any test runs.
const fs::path kRoot = fs::absolute("diagnostics_perf");
const fs::path kFirst = kRoot / "home" / "Documents" / "KyrFX";
const fs::path kOneDrive = kRoot / "OneDrive - Société";
const fs::path kSecond = kOneDrive / "Documents" / "KyrFX";

class Folders : public ::testing::Environment {
public:
    void SetUp() override {
        fs::remove_all(kRoot);
        fs::create_directories(kFirst);
        fs::create_directories(kSecond);
        platform::SetEnvironment("HOME", (kRoot / "home").string().c_str());
        platform::SetEnvironment("XDG_CONFIG_HOME", (kRoot / "config").string().c_str());
        platform::SetEnvironment("OneDrive", kOneDrive.string().c_str());
    }
};
::testing::Environment* const g_folders = ::testing::AddGlobalTestEnvironment(new Folders);

}  // namespace

// One line per 30 successful frames of all instances together; refused
// frames count for nothing.
TEST(PassTimer, OneLinePerThirtyFramesOfAllInstances) {
    ASSERT_TRUE(diagnostics::PassTimer::Process().Enabled()) << "FX_PASS_TIMES was set when the library loaded";
    Instance a, b;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(a.Frame(i / 30.0), ffgl::kSuccess);
        EXPECT_EQ(b.Frame(i / 30.0), ffgl::kSuccess);
        EXPECT_EQ(a.Frame(i / 30.0, false), ffgl::kFail);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::regex line(
        "passes ms: stab ([0-9.]+) fields ([0-9.]+) echo ([0-9.]+) pre ([0-9.]+) state ([0-9.]+) main ([0-9.]+) "
        "blit ([0-9.]+) debris ([0-9.]+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, line)) << err;
    EXPECT_EQ(m.prefix().str().find("passes"), std::string::npos);
    EXPECT_EQ(m.suffix().str().find("passes"), std::string::npos) << "more than one line: " << err;
    // The fields are the bulk of a frame; the passes that are off (history,
    // pre, state, copy, debris) measure next to nothing against them.
    const double fields = std::stod(m[2]);
    EXPECT_GT(fields, 0.0);
    for (int k : {3, 4, 5, 7, 8}) EXPECT_LT(std::stod(m[k]), fields) << k;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Query objects are not shared between GL contexts: an instance in each of
// two unshared contexts, drawing in turn, gets its own context's queries
// (no error in either, times in the report from both), and a host's own
// time-elapsed query open across a frame leaves that frame untimed.
TEST(PassTimer, QueriesLiveInEachGLContext) {
    const std::regex line("passes ms: stab [0-9.]+ fields ([0-9.]+) echo [0-9.]+ pre [0-9.]+ state [0-9.]+ "
                          "main ([0-9.]+) blit [0-9.]+ debris [0-9.]+\n");
    // Frames of the process so far, as the timer counts them: the test's
    // lines start on a multiple of 30.
    Instance a;
    std::string error;
    std::unique_ptr<hostcore::HeadlessGL> other = hostcore::HeadlessGL::Create(&error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->MakeCurrent());
    KETA_Strataflux fx;
    const FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(fx.InitGL(&viewport), ffgl::kSuccess);
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
    input.Create(kW, kH, hostcore::ToBottomUp(hostcore::DemoPerformer(kW, kH, 0.5)).data());
    output.Create(kW, kH);
    auto frameInOther = [&](double t) { return hostcore::FrameInProcess(fx, input, output, t); };

    testing::internal::CaptureStderr();
    for (int i = 0; i < 60; ++i) {
        testenv::Context();
        EXPECT_EQ(a.Frame(i / 30.0), ffgl::kSuccess);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "first context, frame " << i;
        ASSERT_TRUE(other->MakeCurrent());
        EXPECT_EQ(frameInOther(i / 30.0), ffgl::kSuccess);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "second context, frame " << i;
    }
    // 60 frames in the second context alone: its own times.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(frameInOther(i / 30.0), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<double> mains;
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
        mains.push_back(std::stod((*it)[2]));
    ASSERT_GE(mains.size(), 4u) << err;
    for (double main : mains) EXPECT_GT(main, 0.0) << err;

    // The host times something of its own across the call.
    GLuint hostQuery = 0;
    glGenQueries(1, &hostQuery);
    glBeginQuery(GL_TIME_ELAPSED, hostQuery);
    EXPECT_EQ(frameInOther(3.0), ffgl::kSuccess);
    GLint current = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &current);
    EXPECT_EQ(static_cast<GLuint>(current), hostQuery);
    glEndQuery(GL_TIME_ELAPSED);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteQueries(1, &hostQuery);

    fx.DeInitGL();
    input.Release();
    output.Release();
    other.reset();
    testenv::Context();
}

// The KyrFX folders on Linux: the documents folder of the user-dirs file
// (or $HOME/Documents), then OneDrive, USERPROFILE and PUBLIC.
TEST(PerfLog, FolderCandidates) {
    const std::string home = (kRoot / "home").string();
    const std::string onedrive = kOneDrive.string();
    EXPECT_EQ(platform::KyrFXFolderCandidates(),
              (std::vector<std::string>{home + "/Documents/KyrFX/", onedrive + "/Documents/KyrFX/"}));
    const fs::path config = kRoot / "config-dirs";
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "# written by the test\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n";
    platform::SetEnvironment("XDG_CONFIG_HOME", config.string().c_str());
    EXPECT_EQ(platform::KyrFXFolderCandidates(),
              (std::vector<std::string>{home + "/Papiers/KyrFX/", onedrive + "/Documents/KyrFX/"}));
    platform::SetEnvironment("XDG_CONFIG_HOME", (kRoot / "config").string().c_str());
}

// The log turns on with a marker in any candidate folder (the first such
// folder takes the log) or with FX_PERF (the first candidate does), writes
// a line per 5 s window and turns off within 3 s of the marker's removal.
TEST(PerfLog, MarkerAndVariableSwitchItWithinThreeSeconds) {
    const fs::path first = kFirst;
    const fs::path second = kSecond;
    diagnostics::testing::SetMonotonicClock(DrivenClock);
    diagnostics::testing::ResetPerfLogProcessState();

    Instance one;
    auto run = [&](double from, double to) {
        for (g_now = from; g_now <= to + 1e-9; g_now += 0.5) EXPECT_EQ(one.Frame(g_now), ffgl::kSuccess);
    };
    run(0.0, 2.5);  // nothing asked for
    EXPECT_FALSE(fs::exists(first / "perf.log"));
    EXPECT_FALSE(fs::exists(second / "perf.log"));

    std::ofstream(second / "perf_on").put('\n');
    run(3.0, 8.0);  // on at 3.0; the window 3..8 ends with the frame at 8.0
    std::vector<std::string> lines = Lines(second / "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // 11 frames (3.0 .. 8.0) in 5 s; the name padded to 16.
    const std::regex format(
        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  Kyr Strataflux       96x54    scale 100%    2\\.2 fps  "
        "gpu +(-1\\.00|[0-9]+\\.[0-9]{2}) ms \\(max +[0-9]+\\.[0-9]{2}\\)  cpu +[0-9]+\\.[0-9]{2} ms \\(max +[0-9]+\\.[0-9]{2}\\)");
    EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
    EXPECT_FALSE(fs::exists(first / "perf.log"));

    fs::remove(second / "perf_on");
    run(8.5, 16.0);  // looked at again at 9.0: off before the window of 8..13 ends
    EXPECT_EQ(Lines(second / "perf.log").size(), 1u);

    platform::SetEnvironment("FX_PERF", "");  // present, even empty
    run(16.5, 22.0);  // on at 18.0, a line at 23.0 would be next: none yet
    EXPECT_FALSE(fs::exists(first / "perf.log"));
    run(22.5, 23.0);
    EXPECT_EQ(Lines(first / "perf.log").size(), 1u);

    // The host makes the GL anew mid-window: the queries go, the window
    // stays, and a window without any GPU result says so.
    one.fx.DeInitGL();
    const FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(one.fx.InitGL(&viewport), ffgl::kSuccess);
    run(28.0, 28.0);
    lines = Lines(first / "perf.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("gpu  -1.00 ms (max   0.00)"), std::string::npos) << lines[1];

    // A folder that is gone loses its lines silently, and is not made.
    fs::remove_all(first);
    run(28.5, 34.0);
    EXPECT_FALSE(fs::exists(first));

    diagnostics::testing::SetMonotonicClock(nullptr);
}

// Neither aid changes a pixel: the same frames with both on and both off.
TEST(Diagnostics, NeitherAidChangesAPicture) {
    diagnostics::testing::SetMonotonicClock(nullptr);
    diagnostics::testing::ResetPerfLogProcessState();
    auto render = [](bool on) {
        diagnostics::PassTimer::Process().SetEnabledForTesting(on);
        if (on)
            platform::SetEnvironment("FX_PERF", "1");
        else
            platform::UnsetEnvironment("FX_PERF");
        Instance fx;
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(fx.Frame(0.5 + i / 30.0), ffgl::kSuccess);
            frames.push_back(fx.output.Read());
        }
        return frames;
    };
    testing::internal::CaptureStderr();
    const auto on = render(true);
    testing::internal::GetCapturedStderr();
    const auto off = render(false);
    EXPECT_EQ(on, off);
    diagnostics::PassTimer::Process().SetEnabledForTesting(true);
}
