// The frame's list of passes from an effect's side: a pass of its own is
// its class, its shader (found in tests/shaders/ by the folder's embedding)
// and one line, and the checked build names a pass that reads an entry
// before any pass wrote it, or writes an entry another pass owns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "framework/shaders/Shaders.h"
#include "gl/DrawCheck.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "hostcore/Image.h"
#include "hostcore/Instance.h"
#include "support/GLTestEnv.h"
#include "tests/shaders/Shaders.h"

namespace {

constexpr uint32_t kW = 96;
constexpr uint32_t kH = 54;
const char* const kPlainLook = "void main() { fragColor = srcPM(i_uv / maxUV); }\n";

const gl::UniformName fillColour{"fillColour"};

// Fills the effect pass's destination with one colour.
class FillPass : public FramePass {
public:
    const char* Name() const override { return "fill"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Main; }
    void Declare(FrameResources& resources) override {
        resources.Reads(record::kDestination);
        resources.Build(BuildStep::Main, program, {{kFieldVS}, {}, {kFillFS}});
    }
    void Execute(const FrameIn&, FrameRecord& record, PassContext& context) override {
        gl::DrawPass(record.Read(record::kDestination).target, program.Get(), context.quad, {},
                 [](gl::ShaderProgram& p) { p.SetVec4(fillColour, 0.25f, 0.5f, 0.75f, 1.0f); });
    }

private:
    gl::Program program;
};

// Reads the mask field, from wherever it is placed.
class MaskReader : public FramePass {
public:
    const char* Name() const override { return "mask reader"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Fields; }
    void Declare(FrameResources& resources) override { resources.Reads(record::kMask); }
    void Execute(const FrameIn&, FrameRecord& record, PassContext&) override { (void)record.Read(record::kMask); }
};

// Writes the mask field, which the mask field pass owns.
class MaskWriter : public FramePass {
public:
    const char* Name() const override { return "mask writer"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Fields; }
    void Declare(FrameResources& resources) override { resources.Writes(record::kMask); }
    void Execute(const FrameIn&, FrameRecord& record, PassContext&) override { record.Write(record::kMask) = {}; }
};

template <class Pass>
class EffectWith : public FXBase {
public:
    explicit EffectWith(PassPlace place) {
        AddPass(pass, place);
        SetupEffect(kPlainLook, {});
    }
    Pass pass;
};

// A host's input (the demo performer) and output, and its viewport.
struct HostSide {
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
    const FFGLViewportStruct viewport{0, 0, kW, kH};
    HostSide() {
        testenv::Context();
        const hostcore::Image performer = hostcore::DemoPerformer(kW, kH, 0.5);
        EXPECT_TRUE(input.Create(kW, kH, hostcore::ToBottomUp(performer).data()));
        EXPECT_TRUE(output.Create(kW, kH));
    }
    uint32_t Frame(FXBase& fx) { return hostcore::FrameInProcess(fx, input, output, 0.5); }
};

bool Named(const std::vector<gl::DrawFault>& faults, gl::DrawError error, const std::string& pass,
           const std::string& entry) {
    return std::any_of(faults.begin(), faults.end(), [&](const gl::DrawFault& f) {
        return f.error == error && f.program == pass && f.name == entry;
    });
}

}  // namespace

TEST(FramePasses, AnEffectsOwnPassRunsWhereItIsPlaced) {
    HostSide host;
    EffectWith<FillPass> fx(PassPlace::AfterEffect);
    ASSERT_EQ(fx.InitGL(&host.viewport), ffgl::kSuccess);
    ASSERT_EQ(host.Frame(fx), ffgl::kSuccess);
    const std::vector<uint8_t> pixels = host.output.Read();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kW * kH * 4));
    // 0.25, 0.5, 0.75, 1 in 8 bits, within a step of rounding.
    const int want[4] = {64, 128, 191, 255};
    int off = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (std::abs(static_cast<int>(pixels[i]) - want[i % 4]) > 1) ++off;
    EXPECT_EQ(off, 0);
    EXPECT_EQ(fx.DeInitGL(), ffgl::kSuccess);
}

TEST(FramePasses, TheCheckedBuildNamesAReadBeforeWriteAndADoubleOwner) {
    HostSide host;
    gl::EnableDrawChecks(true);
    gl::TakeDrawFaults();
    struct Case {
        const char* what;
        gl::DrawError error;
        const char* pass;
        bool first;
    };
    for (const Case c : {Case{"a read before the writer", gl::DrawError::ReadBeforeWrite, "mask reader", true},
                         Case{"a second writer", gl::DrawError::DoubleOwner, "mask writer", false}}) {
        SCOPED_TRACE(c.what);
        const PassPlace place = c.first ? PassPlace::First : PassPlace::AfterEffect;
        std::unique_ptr<FXBase> fx;
        if (c.error == gl::DrawError::ReadBeforeWrite) fx = std::make_unique<EffectWith<MaskReader>>(place);
        else fx = std::make_unique<EffectWith<MaskWriter>>(place);
        // Named once the passes have declared, and again by the frame that does it.
        EXPECT_TRUE(Named(gl::TakeDrawFaults(), c.error, c.pass, "mask"));
        ASSERT_EQ(fx->InitGL(&host.viewport), ffgl::kSuccess);
        ASSERT_EQ(host.Frame(*fx), ffgl::kSuccess);
        EXPECT_TRUE(Named(gl::TakeDrawFaults(), c.error, c.pass, "mask"));
        EXPECT_EQ(fx->DeInitGL(), ffgl::kSuccess);
    }
    // The product's own list has neither.
    {
        EffectWith<FillPass> fx(PassPlace::AfterEffect);
        ASSERT_EQ(fx.InitGL(&host.viewport), ffgl::kSuccess);
        ASSERT_EQ(host.Frame(fx), ffgl::kSuccess);
        for (const gl::DrawFault& f : gl::TakeDrawFaults())
            EXPECT_TRUE(f.error != gl::DrawError::ReadBeforeWrite && f.error != gl::DrawError::DoubleOwner)
                << gl::DrawFaultText(f);
        EXPECT_EQ(fx.DeInitGL(), ffgl::kSuccess);
    }
    gl::EnableDrawChecks(false);
}
