#include "MattePass.h"

#include <cstdio>

#include "platform/Platform.h"

namespace {

int Index(net::SelfieModel which) { return which == net::SelfieModel::Landscape ? 0 : 1; }

}  // namespace

void PersonMattePass::Declare(FrameResources& resources) {
    resources.Hold([this] {
        for (Model& m : models) {
            m.network.Release();
            m.initialised = false;
        }
        failed = false;
    });
}

bool PersonMattePass::Fail(const std::string& why) {
    if (!failed) {
        const std::string line = "Person Matte is off, the alpha stands in: " + why + "\n";
        platform::DebuggerOutput(line.c_str());
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    failed = true;
    return false;
}

void PersonMattePass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    PersonMatte& matte = record.analysis.matte;
    matte = PersonMatte{};
    if (!in.personMatte) return;
    matte.state = PersonMatte::State::Failed;
    if (failed || in.inputTexture == 0 || in.picture.IsEmpty()) return;

    const net::SelfieModel which = net::SelfieModelFor(in.picture.width, in.picture.height);
    Model& m = models[Index(which)];
    std::string error;
    if (!m.prepared) {
        const net::LoadedModel* model = net::LoadSelfieModel(which, error);
        if (!model || !m.network.Prepare(model->graph, model->plan, model, error)) {
            Fail(error);
            return;
        }
        m.prepared = true;
    }
    if (!m.initialised) {
        if (!m.network.Initialise(error)) {
            Fail(error);
            return;
        }
        m.initialised = true;
    }
    const net::Shape size = m.network.InputShape();
    net::ImageInput image;
    image.texture = in.inputTexture;
    image.maxU = in.maxU;
    image.maxV = in.maxV;
    float cover[4];
    net::LetterboxMap(in.picture.width, in.picture.height, size.w, size.h, image.map, cover);
    switch (m.network.Run(image, context.quad)) {
    case net::GpuNetwork::Result::Drawn: break;
    case net::GpuNetwork::Result::NotReady: matte.state = PersonMatte::State::Pending; return;
    case net::GpuNetwork::Result::Failed: Fail(m.network.Problem()); return;
    }
    // Picture uv -> the matte's texture: s = (x0 + u * (x1 - x0)) / w and,
    // its rows running from the top, t = (y0 + (1 - v) * (y1 - y0)) / h.
    const float w = static_cast<float>(size.w), h = static_cast<float>(size.h);
    matte.state = PersonMatte::State::Drawn;
    matte.texture = m.network.OutputTexture();
    matte.map[0] = (cover[2] - cover[0]) / w;
    matte.map[1] = -(cover[3] - cover[1]) / h;
    matte.map[2] = cover[0] / w;
    matte.map[3] = cover[3] / h;
}
