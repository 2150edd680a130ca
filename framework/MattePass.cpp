/*
 * Runs a segmentation network on the host's picture and records its output texture, with the map
 * from picture to matte coordinates. Execute, BuildAhead and WarmUp all reach the network through
 * ModelFor, which prepares and initialises a model on first use. The frame count spaces the early
 * work out: programs first, then one trial run. A failure in any of them sets one shared flag that
 * turns the matte off until the resources are cleaned.
 */
#include "MattePass.h"

#include <cstdio>

#include "platform/Platform.h"

namespace {

int Index(net::SelfieModel which) { return which == net::SelfieModel::Landscape ? 0 : 1; }

}  // namespace

void PersonMattePass::Declare(FrameResources& resources) {
    resources.Writes(record::kMatte);
    resources.ReleaseOnClean([this] {
        for (Model& m : models) {
            m.network.Release();
            // prepared stays set, because preparing makes no GL objects: after a clean only
            // Initialise has to run again.
            m.initialised = false;
        }
        failed = false;
        frames = 0;
        lastPicture = {};
        warmed = false;
    });
}

bool PersonMattePass::Fail(const std::string& why) {
    // Only the first failure is logged; later ones would repeat the line every frame.
    if (!failed) {
        const std::string line = "Person Matte is off, the alpha stands in: " + why + "\n";
        platform::DebuggerOutput(line.c_str());
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    failed = true;
    return false;
}

PersonMattePass::Model* PersonMattePass::ModelFor(gl::TargetSize picture) {
    if (failed) return nullptr;
    const net::SelfieModel which = net::SelfieModelFor(picture.width, picture.height);
    Model& m = models[Index(which)];
    std::string error;
    // Each flag is set only after its step succeeds, and a failed step sets failed, so neither is
    // tried again before a clean.
    if (!m.prepared) {
        const net::LoadedModel* model = net::LoadSelfieModel(which, error);
        if (!model || !m.network.Prepare(model->graph, model->plan, model, error)) {
            Fail(error);
            return nullptr;
        }
        m.prepared = true;
    }
    if (!m.initialised) {
        if (!m.network.Initialise(error)) {
            Fail(error);
            return nullptr;
        }
        m.initialised = true;
    }
    return &m;
}

void PersonMattePass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    ++frames;
    if (in.picture != lastPicture) warmed = false;
    lastPicture = in.picture;
    PersonMatte& matte = record.Write(record::kMatte);
    matte = PersonMatte{};
    if (!in.personMatte) return;
    // Failed is set ahead of the checks, so each early return below reports it unless it sets
    // another state.
    matte.state = PersonMatte::State::Failed;
    if (failed || in.inputTexture == 0 || in.picture.IsEmpty()) return;
    Model* m = ModelFor(in.picture);
    if (!m) return;
    const net::Shape size = m->network.InputShape();
    net::ImageInput image;
    image.texture = in.inputTexture;
    image.maxU = in.maxU;
    image.maxV = in.maxV;
    float cover[4];
    net::LetterboxMap(in.picture.width, in.picture.height, size.w, size.h, image.map, cover);
    switch (m->network.Run(image, context.quad)) {
    case net::GpuNetwork::Result::Drawn: break;
    case net::GpuNetwork::Result::NotReady: matte.state = PersonMatte::State::Pending; return;
    case net::GpuNetwork::Result::Failed: Fail(m->network.Problem()); return;
    }
    warmed = true;
    // Picture uv -> the matte's texture: s = (x0 + u * (x1 - x0)) / w and,
    // its rows running from the top, t = (y0 + (1 - v) * (y1 - y0)) / h.
    const float w = static_cast<float>(size.w), h = static_cast<float>(size.h);
    matte.state = PersonMatte::State::Drawn;
    matte.texture = m->network.OutputTexture();
    // Multiplied out, t = y1 / h - v * (y1 - y0) / h, hence the minus sign and cover[3] in the
    // offset. With a 256 by 256 input and a cover of 0, 32, 256, 224 the map is 1, -0.75, 0,
    // 0.875: v = 0 lands on 0.875 and v = 1 on 0.125.
    matte.map[0] = (cover[2] - cover[0]) / w;
    matte.map[1] = -(cover[3] - cover[1]) / h;
    matte.map[2] = cover[0] / w;
    matte.map[3] = cover[3] / h;
}

bool PersonMattePass::BuildAhead(const FrameRecord&) {
    if (frames < kBuildAheadAfter || failed || lastPicture.IsEmpty()) return false;
    Model* m = ModelFor(lastPicture);
    if (!m) return false;
    // All of them at once: a driver that builds in the background takes
    // them without a wait, and a show switching to the matte in its first
    // second finds them built.
    bool started = false;
    // BuildAhead stands left of the || so that it is called for each program; the other way round,
    // the first one started would stop the rest.
    for (size_t i = 0; i < m->network.ProgramCount(); ++i)
        started = m->network.ProgramAt(i).BuildAhead(m->network.DescAt(i)) || started;
    return started;
}

void PersonMattePass::WarmUp(const FrameIn& in, const FrameRecord&, PassContext& context) {
    // The test is <= where BuildAhead has <, so the programs may start at frame 10 and the trial
    // run at frame 11 at the earliest.
    if (warmed || failed || frames <= kBuildAheadAfter || in.inputTexture == 0 || in.picture.IsEmpty()) return;
    Model* m = ModelFor(in.picture);
    if (!m) return;
    for (size_t i = 0; i < m->network.ProgramCount(); ++i)
        if (!m->network.ProgramAt(i).IsReady()) return;
    net::ImageInput image;
    image.texture = in.inputTexture;
    float cover[4];
    net::LetterboxMap(in.picture.width, in.picture.height, m->network.InputShape().w, m->network.InputShape().h,
                      image.map, cover);
    // Its pooled targets hold nothing a frame keeps: the run is offscreen.
    if (m->network.Run(image, context.quad) == net::GpuNetwork::Result::Failed) Fail(m->network.Problem());
    // Set whatever the result, so there is one trial run until the picture's size changes or the
    // resources are cleaned.
    warmed = true;
}
